import { afterEach, describe, expect, it } from 'vitest'
import type { Locator, Page } from 'playwright-core'
import { openBrowser, type BrowserSession } from './support/browser'
import { claimCustomer, createCustomer, ownerAppOpen, ownerWrites, signInAs, unique } from './support/factories'
import { demoAccounts, signInThroughScreen, skipTours } from './support/session'

let session: BrowserSession | undefined

afterEach(async () => {
  await session?.close()
  session = undefined
})

const entry = (page: Page, customerId: string) => page.locator(`[data-testid="conversation"][data-customer-id="${customerId}"]`)
const thread = (page: Page) => page.getByTestId('thread')

/** The first conversation of the list, the place a new message moves its conversation to. */
async function firstListed(page: Page): Promise<string | null> {
  return page.getByTestId('conversation').first().getAttribute('data-customer-id')
}

async function expectWithin(ms: number, what: string, check: () => Promise<boolean>) {
  const deadline = Date.now() + ms
  while (!(await check())) {
    if (Date.now() > deadline) expect.fail(`${what} did not happen within ${ms} ms`)
    await new Promise((r) => setTimeout(r, 50))
  }
}

async function visible(locator: Locator, ms = 5000) {
  await locator.waitFor({ state: 'visible', timeout: ms })
}

describe('messages', () => {
  it('a claimed customer chats live with the clinic: owner messages, staff replies, unread counts and presence', async () => {
    const desk = await signInAs('receptionist')
    const tag = unique('')
    const walkIn = await createCustomer(desk, { fullName: `Trần Chat ${tag}` })
    const other = await createCustomer(desk, { fullName: `Lê Chat ${tag}` })
    await claimCustomer(desk, other.id, `le.chat.${tag}@example.vn`)

    // The walk-in record cannot chat yet; once the owner redeems the QR code it is activated.
    session = await openBrowser()
    await skipTours(session.browser, ['/', '/customers', `/customers/${walkIn.id}`, '/messages'])
    const { page } = session
    await signInThroughScreen(page, demoAccounts.receptionist, `/customers/${walkIn.id}`)
    await visible(page.getByText('Chưa kích hoạt').first())
    await claimCustomer(desk, walkIn.id, `tran.chat.${tag}@example.vn`)
    await page.reload()
    await visible(page.getByText('Đã kích hoạt').first())

    // The customer's chat button opens this customer's conversation.
    await page.getByRole('button', { name: 'Trò chuyện với khách hàng' }).click()
    await page.waitForURL((url) => url.pathname === '/messages')
    await expectWithin(5000, 'the thread header', async () => (await page.getByTestId('thread-name').textContent()) === walkIn.fullName)
    await visible(page.getByText('Nhắn tin để bắt đầu trò chuyện'))
    await page.locator('[data-realtime="connected"]').waitFor({ timeout: 10_000 })

    // An owner's message arrives live in the open thread, as text even when it looks like markup.
    const markup = '<img src=x onerror="window.__chatInjected=1">'
    const first = await ownerWrites(desk, walkIn.id, { content: markup })
    const bubble = thread(page).locator(`[data-message-id="${first.id}"]`)
    await visible(bubble, 2000)
    expect(await bubble.getByTestId('message-text').textContent()).toBe(markup)
    expect(await bubble.locator('img[src="x"]').count()).toBe(0)
    expect(await page.evaluate(() => (window as unknown as { __chatInjected?: number }).__chatInjected)).toBeUndefined()
    expect(await entry(page, walkIn.id).getByTestId('unread').count()).toBe(0)

    // A message to another conversation raises its count and moves it to the top.
    await ownerWrites(desk, other.id, { content: 'Chào phòng khám' })
    await expectWithin(2000, 'the unread badge', async () => (await entry(page, other.id).getByTestId('unread').textContent())?.trim() === '1')
    expect(await firstListed(page)).toBe(other.id)
    await ownerWrites(desk, other.id, { content: 'Bé nhà em bị ho' })
    await expectWithin(2000, 'the second unread', async () => (await entry(page, other.id).getByTestId('unread').textContent())?.trim() === '2')

    // Staff reply from the composer.
    const reply = `Dạ phòng khám đây ${tag}`
    await page.getByPlaceholder('Nhập tin nhắn...').fill(reply)
    await page.getByPlaceholder('Nhập tin nhắn...').press('Enter')
    await visible(thread(page).locator('[data-sender="PROVIDER"]').getByText(reply))
    expect(await page.getByPlaceholder('Nhập tin nhắn...').inputValue()).toBe('')
    await expectWithin(2000, 'the reply preview', async () => (await entry(page, walkIn.id).getByTestId('preview').textContent()) === `Bạn: ${reply}`)
    expect(await firstListed(page)).toBe(walkIn.id)
    expect(await thread(page).getByText(reply).count()).toBe(1)

    // The owner opens and closes the app.
    const dot = entry(page, walkIn.id).getByTestId('online-dot')
    await ownerAppOpen(walkIn.id, true)
    await visible(dot, 2000)
    await expectWithin(2000, 'the header online', async () => (await page.getByTestId('thread-presence').textContent())?.trim() === 'Đang hoạt động')
    await ownerAppOpen(walkIn.id, false)
    await dot.waitFor({ state: 'detached', timeout: 2000 })
    expect((await page.getByTestId('thread-presence').textContent())?.trim()).toBe('Không hoạt động')

    // Opening the other conversation reads it: its count is gone and the service agrees.
    await entry(page, other.id).click()
    await visible(thread(page).getByText('Bé nhà em bị ho'))
    expect(await entry(page, other.id).getByTestId('unread').count()).toBe(0)
    const listed = await desk.request<{ customerId: string; unreadCount: number }[]>('GET', '/api/v1/chat/conversations')
    expect(listed.find((c) => c.customerId === other.id)?.unreadCount).toBe(0)
  })

  it('search finds a conversation by a name in any case and by the first digits of a phone', async () => {
    const desk = await signInAs('receptionist')
    const tag = unique('')
    const customer = await createCustomer(desk, { fullName: `Phạm Tìm Kiếm ${tag}` })
    await claimCustomer(desk, customer.id, `tim.kiem.${tag}@example.vn`)
    await ownerWrites(desk, customer.id, { imageUrl: '/login-pets.png' })
    session = await openBrowser()
    await skipTours(session.browser)
    const { page } = session
    await signInThroughScreen(page, demoAccounts.receptionist, '/messages')
    await visible(entry(page, customer.id))
    expect(await entry(page, customer.id).getByTestId('preview').textContent()).toBe('[Hình ảnh]')

    const search = page.getByPlaceholder('Tìm khách hàng...')
    for (const query of [`TÌM KIẾM ${tag}`.toUpperCase(), customer.phone.slice(0, 9)]) {
      await search.fill(query)
      await visible(entry(page, customer.id))
    }
    await search.fill(`không có ai ${tag}`)
    await visible(page.getByText('Chưa có hội thoại nào'))
    await search.fill('')

    // The picture opens in the image viewer.
    await entry(page, customer.id).click()
    await thread(page).getByRole('button').filter({ has: page.getByAltText('Ảnh trong tin nhắn') }).click()
    await visible(page.getByRole('dialog', { name: 'Xem ảnh' }).locator('img[src="/login-pets.png"]').first())
  })
})
