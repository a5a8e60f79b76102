import { afterEach, describe, expect, it } from 'vitest'
import type { Page, Request } from 'playwright-core'
import type { BrowserSession } from './support/browser'
import { addStaffMember, signInAs } from './support/factories'
import { signedInBrowser } from './support/session'

let session: BrowserSession | undefined

afterEach(async () => {
  await session?.close()
  session = undefined
})

/** A real picture made by the browser's own canvas, so the crop dialog decodes it for real. */
async function makePicture(page: Page, type: 'image/jpeg' | 'image/png', width: number, height: number): Promise<Buffer> {
  const dataUrl = await page.evaluate(({ type, width, height }) => {
    const canvas = document.createElement('canvas')
    canvas.width = width
    canvas.height = height
    const context = canvas.getContext('2d')!
    context.fillStyle = '#1f9e8a'
    context.fillRect(0, 0, width, height)
    context.fillStyle = '#f59e0b'
    context.fillRect(width / 4, height / 4, width / 2, height / 2)
    return canvas.toDataURL(type)
  }, { type, width, height })
  return Buffer.from(dataUrl.split(',')[1]!, 'base64')
}

async function pickAndCrop(page: Page, name: string, mimeType: string, buffer: Buffer) {
  await page.getByTestId('avatar-file').setInputFiles({ name, mimeType, buffer })
  const dialog = page.getByRole('dialog', { name: 'Cắt ảnh đại diện' })
  await dialog.getByRole('slider', { name: 'Thu phóng' }).and(page.locator(':enabled')).waitFor()
  const viewport = dialog.locator('[data-crop-viewport]')
  const box = (await viewport.boundingBox())!
  await page.mouse.move(box.x + 140, box.y + 140)
  await page.mouse.down()
  await page.mouse.move(box.x + 100, box.y + 120, { steps: 4 })
  await page.mouse.up()
  await dialog.getByRole('button', { name: 'Lưu ảnh' }).click()
  await dialog.waitFor({ state: 'detached' })
}

/**
 * Multipart bodies built from blobs are not visible to the test's request events, so the page
 * itself notes the name and type of every file put into a form.
 */
async function recordUploads(page: Page) {
  await page.evaluate(() => {
    const seen: { fileName: string; type: string }[] = []
    ;(window as unknown as { uploads: typeof seen }).uploads = seen
    const append = FormData.prototype.append
    FormData.prototype.append = function (this: FormData, ...args: [string, string | Blob, string?]) {
      const value = args[1]
      if (value instanceof Blob) seen.push({ fileName: args[2] ?? (value as File).name, type: value.type })
      return append.apply(this, args as Parameters<typeof append>)
    }
  })
}

const uploads = (page: Page) => page.evaluate(() => (window as unknown as { uploads: unknown[] }).uploads)

/** The stored picture as the service serves it: its type, leading bytes and size in pixels. */
async function storedPicture(page: Page, url: string) {
  const response = await fetch(new URL(url, page.url()))
  const bytes = Buffer.from(await response.arrayBuffer())
  const size = await page.evaluate(async (src) => {
    const img = new Image()
    img.src = src
    await img.decode()
    return `${img.naturalWidth}x${img.naturalHeight}`
  }, url)
  return { magic: bytes.subarray(0, 3).toString('latin1'), size }
}

describe('user settings', () => {
  it('changes name and picture, shows them in the user menu at once and after a reload', async () => {
    // A member of its own, so the demo accounts keep their names and pictures.
    const member = await addStaffMember(await signInAs('owner'), 'STAFF')
    session = await signedInBrowser(member.email, '/user-settings')
    const { page } = session
    await page.getByRole('heading', { name: 'Hồ sơ của tôi' }).waitFor()
    const nameField = page.getByLabel('Họ và tên')
    const originalName = await nameField.inputValue()
    expect(originalName).not.toBe('')
    expect(await page.getByLabel('Email').isDisabled()).toBe(true)

    await recordUploads(page)
    const saves: Request[] = []
    page.on('request', (request) => {
      if (/\/api\/v1\/auth\/(avatar|profile)$/.test(request.url())) saves.push(request)
    })

    await pickAndCrop(page, 'photo.jpg', 'image/jpeg', await makePicture(page, 'image/jpeg', 900, 600))
    expect(await page.getByTestId('avatar-tile').locator('img').getAttribute('src')).toMatch(/^blob:/)
    expect(saves).toEqual([])

    await nameField.fill('Nguyễn Thị Kiểm Thử')
    await page.getByRole('button', { name: 'Lưu thay đổi' }).click()
    await page.getByText('Đã cập nhật hồ sơ').waitFor()

    expect(saves.map((r) => `${r.method()} ${new URL(r.url()).pathname}`)).toEqual([
      'POST /api/v1/auth/avatar', 'PATCH /api/v1/auth/profile',
    ])
    expect(await uploads(page)).toEqual([{ fileName: 'avatar.jpg', type: 'image/jpeg' }])
    expect(saves[1]!.postDataJSON()).toEqual({ fullName: 'Nguyễn Thị Kiểm Thử' })

    const menu = page.getByTestId('user-menu')
    await menu.filter({ hasText: 'Nguyễn Thị Kiểm Thử' }).waitFor()
    const menuPicture = menu.locator('img')
    const avatarUrl = await menuPicture.getAttribute('src')
    expect(avatarUrl).toBeTruthy()
    expect(avatarUrl).not.toMatch(/^blob:/)
    expect(await storedPicture(page, avatarUrl!)).toEqual({ magic: '\xff\xd8\xff', size: '480x480' })

    await page.reload()
    await page.getByRole('heading', { name: 'Hồ sơ của tôi' }).waitFor()
    await menu.filter({ hasText: 'Nguyễn Thị Kiểm Thử' }).waitFor()
    expect(await menu.locator('img').getAttribute('src')).toBe(avatarUrl)
    expect(await nameField.inputValue()).toBe('Nguyễn Thị Kiểm Thử')
    expect(await page.getByTestId('avatar-tile').locator('img').getAttribute('src')).toBe(avatarUrl)

    // A PNG stays PNG (avatar.png); saving again without a new name sends the picture and the name.
    await recordUploads(page)
    await pickAndCrop(page, 'logo.png', 'image/png', await makePicture(page, 'image/png', 300, 500))
    await nameField.fill(originalName)
    await page.getByRole('button', { name: 'Lưu thay đổi' }).click()
    await menu.filter({ hasText: originalName }).waitFor()
    expect(await uploads(page)).toEqual([{ fileName: 'avatar.png', type: 'image/png' }])
    const pngUrl = await menu.locator('img').getAttribute('src')
    expect(pngUrl).not.toBe(avatarUrl)
    expect(await storedPicture(page, pngUrl!)).toEqual({ magic: '\x89PN', size: '480x480' })
  })
})
