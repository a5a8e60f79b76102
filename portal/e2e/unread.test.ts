import { afterEach, expect, it } from 'vitest'
import type { Locator } from 'playwright-core'
import { openBrowser, type BrowserSession } from './support/browser'
import { claimCustomer, createCustomer, ownerWrites, signInAs, unique } from './support/factories'
import { demoAccounts, signInThroughScreen, skipTours } from './support/session'

let session: BrowserSession | undefined

afterEach(async () => {
  await session?.close()
  session = undefined
})

async function expectWithin(ms: number, what: string, check: () => Promise<boolean>) {
  const deadline = Date.now() + ms
  while (!(await check())) {
    if (Date.now() > deadline) expect.fail(`${what} did not happen within ${ms} ms`)
    await new Promise((r) => setTimeout(r, 50))
  }
}

/** The number a figure shows; a figure that is not shown is zero. */
async function shown(figure: Locator): Promise<number> {
  if ((await figure.count()) === 0) return 0
  return Number.parseInt((await figure.first().textContent()) ?? '', 10)
}

// Well inside the bell's 20 s poll: only the live channel can move a figure this soon.
const live = 3000

it('an owner\'s messages move the menu, the bell and the dashboard live, and opening the conversation reads them', async () => {
  const desk = await signInAs('receptionist')
  const customer = await createCustomer(desk, { fullName: `Phạm Chưa Đọc ${unique('')}` })
  await claimCustomer(desk, customer.id, `pham.chuadoc.${unique('')}@example.vn`)
  // The bell shows at most "99+"; earlier scenarios' bookings are read out of the way.
  await desk.request('PATCH', '/api/v1/notifications/read-all')

  session = await openBrowser()
  await skipTours(session.browser)
  const { page } = session
  await signInThroughScreen(page, demoAccounts.receptionist, '/')
  await page.locator('[data-live="connected"]').waitFor({ timeout: 10_000 })
  const menu = page.locator('a[href="/messages"] [data-testid="menu-badge"] [aria-hidden="true"]')
  const bell = page.getByTestId('notification-count')
  const dashboard = page.getByText(/^\d+ tin nhắn chưa đọc$/)
  // What the earlier scenarios left unread, as the service counts it, is on the screen first.
  const conversations = await desk.request<{ unreadCount: number }[]>('GET', '/api/v1/chat/conversations')
  const before = {
    menu: conversations.filter((c) => c.unreadCount > 0).length,
    dashboard: conversations.reduce((sum, c) => sum + c.unreadCount, 0),
    bell: 0,
  }
  await expectWithin(10_000, 'the figures of the earlier scenarios', async () =>
    (await shown(menu)) === before.menu && (await shown(bell)) === before.bell && (await shown(dashboard)) === before.dashboard)

  await ownerWrites(desk, customer.id, { content: 'Chào phòng khám' })
  await expectWithin(live, 'the first message counted', async () =>
    (await shown(menu)) === before.menu + 1 && (await shown(bell)) === before.bell + 1 && (await shown(dashboard)) === before.dashboard + 1)
  await ownerWrites(desk, customer.id, { content: 'Bé nhà em bỏ ăn' })
  await expectWithin(live, 'the second message counted', async () =>
    (await shown(bell)) === before.bell + 2 && (await shown(dashboard)) === before.dashboard + 2)
  expect(await shown(menu)).toBe(before.menu + 1)

  // Escape closes the bell's panel; its newest notification opens the conversation.
  await page.getByTestId('notification-bell').click()
  const panel = page.getByTestId('notification-panel')
  await panel.waitFor()
  await page.keyboard.press('Escape')
  await panel.waitFor({ state: 'detached', timeout: 2000 })
  await page.getByTestId('notification-bell').click()
  await panel.getByTestId('notification-row').filter({ hasText: customer.fullName }).filter({ hasText: 'Bé nhà em bỏ ăn' }).click()
  await page.waitForURL((url) => url.pathname === '/messages')
  await page.getByTestId('thread').getByText('Chào phòng khám').waitFor()

  // Both notifications of the conversation are read now, the one not pressed too.
  await expectWithin(live, 'the conversation read everywhere', async () =>
    (await shown(menu)) === before.menu && (await shown(bell)) === before.bell)

  // A message arriving in the open thread is read as it shows, on the service too.
  await ownerWrites(desk, customer.id, { content: 'Dạ em cảm ơn' })
  await page.getByTestId('thread').getByText('Dạ em cảm ơn').waitFor({ timeout: live })
  const unreadOnService = async () => {
    const list = await desk.request<{ customerId: string; unreadCount: number }[]>('GET', '/api/v1/chat/conversations')
    const notifications = await desk.request<{ count: number }>('GET', '/api/v1/notifications/unread-count')
    return (list.find((c) => c.customerId === customer.id)?.unreadCount ?? -1) + notifications.count
  }
  await expectWithin(live, 'the new message read on the service', async () => (await unreadOnService()) === 0)
  await expectWithin(live, 'the figures back where they were', async () =>
    (await shown(menu)) === before.menu && (await shown(bell)) === before.bell)
})
