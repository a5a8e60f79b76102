import { afterEach, describe, expect, it } from 'vitest'
import type { Locator, Page } from 'playwright-core'
import type { BrowserSession } from './support/browser'
import { createCareGuide, signInAs, unique } from './support/factories'
import { demoAccounts, signedInBrowser } from './support/session'

const sessions: BrowserSession[] = []

afterEach(async () => {
  await Promise.all(sessions.splice(0).map((s) => s.close()))
})

const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).first().waitFor()

async function choose(dialog: Locator, label: string, option: string) {
  await dialog.getByLabel(label, { exact: true }).click()
  await dialog.page().getByRole('option', { name: option, exact: true }).click()
}

async function openScreen() {
  const session = await signedInBrowser(demoAccounts.owner, '/care-guides')
  sessions.push(session)
  return session.page
}

interface StoredGuide { title: string; content: string | null; status: string; source: string; species: string }

describe('care guides', () => {
  it('drafts a guide with the writer, edits, publishes and deletes it', async () => {
    const owner = await signInAs('owner')
    const topic = unique('tắm cho mèo con lần đầu ')
    const page = await openScreen()

    await page.getByRole('button', { name: 'Tạo bằng AI' }).click()
    const draft = page.getByRole('dialog', { name: 'Tạo bài bằng AI' })
    await choose(draft, 'Loài', 'Mèo')
    await choose(draft, 'Độ tuổi', 'Còn nhỏ')
    await choose(draft, 'Chủ đề', 'Vệ sinh')
    await draft.getByLabel('Gợi ý cụ thể (không bắt buộc)').fill(topic)
    await draft.getByRole('button', { name: 'Tạo nháp' }).click()
    await toast(page, 'AI đã tạo bản nháp — xem lại và chỉnh trước khi xuất bản')
    await draft.waitFor({ state: 'detached' })

    // The new draft opens in the editor with what the writer composed.
    const editor = page.getByRole('dialog', { name: 'Sửa bài cẩm nang' })
    const title = `T${topic.slice(1)}`
    const titleField = editor.getByRole('textbox', { name: 'Tiêu đề', exact: true })
    expect(await titleField.inputValue()).toBe(title)
    const content = editor.getByRole('textbox', { name: 'Nội dung' })
    await content.getByRole('heading', { name: 'Lưu ý cho mèo con' }).waitFor()

    await titleField.fill(`${title} (đã sửa)`)
    await content.click()
    await page.keyboard.press('Control+End')
    await page.keyboard.press('Enter')
    const bold = editor.getByRole('button', { name: 'Đậm' })
    await bold.click()
    await page.keyboard.type('Ghi chú của bác sĩ')
    expect(await bold.getAttribute('aria-pressed')).toBe('true')
    await page.keyboard.press('Enter')
    await bold.click()
    expect(await bold.getAttribute('aria-pressed')).toBe('false')
    // A pasted markdown list becomes a list, not three lines of text.
    await content.evaluate((element) => {
      const data = new DataTransfer()
      data.setData('text/plain', '- lược chải\n- khăn mềm\n- sữa tắm cho mèo')
      element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
    })
    await content.getByRole('listitem').filter({ hasText: 'khăn mềm' }).waitFor()
    expect(await editor.getByRole('button', { name: 'Danh sách chấm' }).getAttribute('aria-pressed')).toBe('true')
    await editor.getByRole('button', { name: 'Lưu' }).click()
    await toast(page, 'Đã lưu bài viết')
    await editor.waitFor({ state: 'detached' })

    const card = page.getByRole('listitem', { name: `${title} (đã sửa)` })
    await card.getByText('Nháp', { exact: true }).waitFor()
    await card.getByText('AI', { exact: true }).waitFor()
    const id = (await owner.request<{ id: string; title: string }[]>('GET', '/api/v1/care-guides'))
      .find((g) => g.title === `${title} (đã sửa)`)!.id
    const saved = await owner.request<StoredGuide>('GET', `/api/v1/care-guides/${id}`)
    expect(saved.content).toContain('**Ghi chú của bác sĩ**')
    expect(saved.content).toContain('- lược chải\n- khăn mềm\n- sữa tắm cho mèo')
    expect([saved.species, saved.source]).toEqual(['CAT', 'AI'])

    await card.getByRole('button', { name: 'Xuất bản' }).click()
    await toast(page, 'Đã xuất bản')
    await card.getByText('Đã xuất bản', { exact: true }).waitFor()
    await card.getByRole('button', { name: 'Gỡ' }).waitFor()
    expect((await owner.request<StoredGuide>('GET', `/api/v1/care-guides/${id}`)).status).toBe('PUBLISHED')

    await card.getByRole('button', { name: 'Xoá' }).click()
    const confirm = page.getByRole('dialog', { name: 'Xoá bài cẩm nang' })
    await confirm.getByText(`Bạn có chắc muốn xoá “${title} (đã sửa)”? Hành động này không thể hoàn tác.`).waitFor()
    await confirm.getByRole('button', { name: 'Xoá' }).click()
    await toast(page, 'Đã xoá bài viết')
    await card.waitFor({ state: 'detached' })
    const left = await owner.request<{ id: string }[]>('GET', '/api/v1/care-guides')
    expect(left.map((g) => g.id)).not.toContain(id)
  })

  it('shows tags in a guide as text without running them, and says when no daily plan is set up', async () => {
    const owner = await signInAs('owner')
    const guide = await createCareGuide(owner, {
      title: unique('Bài có thẻ HTML '),
      content: 'Trước\n\n<img src="x" onerror="window.__guidePwned = 1">\n\n<script>window.__guidePwned = 2</script>',
    })
    const page = await openScreen()
    const card = page.getByRole('listitem', { name: guide.title })
    await card.getByRole('button', { name: 'Sửa' }).click()
    const editor = page.getByRole('dialog', { name: 'Sửa bài cẩm nang' })
    const content = editor.getByRole('textbox', { name: 'Nội dung' })
    await content.getByText('<img src="x" onerror="window.__guidePwned = 1">').waitFor()
    await content.getByText('<script>window.__guidePwned = 2</script>').waitFor()
    expect(await content.locator('img, script').count()).toBe(0)
    expect(await page.evaluate(() => (window as { __guidePwned?: number }).__guidePwned)).toBeUndefined()
    await editor.getByRole('button', { name: 'Huỷ' }).click()

    await page.getByRole('button', { name: 'Sinh bài hôm nay' }).click()
    await toast(page, 'AI chưa cấu hình hoặc không tìm được nguồn — chưa sinh được bài.')
  })
})
