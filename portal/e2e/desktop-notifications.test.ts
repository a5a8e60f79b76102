import { afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { openBrowser, portalUrl, type BrowserSession } from './support/browser'
import {
  addStaffMember, claimCustomer, createCustomer, createService, ownerBooks, ownerWrites, signInAs, unique, weekdayMorning,
  type ApiSession, type CreatedCustomer, type CreatedService,
} from './support/factories'
import { signInThroughScreen, skipTours } from './support/session'

let owner: ApiSession
let service: CreatedService
let session: BrowserSession | undefined

beforeAll(async () => {
  owner = await signInAs('owner')
  service = await createService(owner, { name: unique('Khám tổng quát ') })
})

afterEach(async () => {
  await session?.close()
  session = undefined
})

interface Raised { title: string; body: string }

/** Runs in the page before its own scripts: keeps every notification it raises, to read and click. */
function recordNotifications() {
  const Real = window.Notification
  const raised: Notification[] = []
  class Recorded extends Real {
    constructor(title: string, options?: NotificationOptions) {
      super(title, options)
      raised.push(this)
    }
  }
  Object.assign(window, { Notification: Recorded, raisedNotifications: raised })
}

const raisedSoFar = (page: Page) =>
  page.evaluate(() => (window as unknown as { raisedNotifications: Notification[] }).raisedNotifications
    .map((n): Raised => ({ title: n.title, body: n.body })))

const clickRaised = (page: Page, index: number) =>
  page.evaluate((i) => (window as unknown as { raisedNotifications: Notification[] }).raisedNotifications[i]!
    .dispatchEvent(new Event('click')), index)

async function expectWithin(ms: number, what: string, check: () => Promise<boolean>) {
  const deadline = Date.now() + ms
  while (!(await check())) {
    if (Date.now() > deadline) expect.fail(`${what} did not happen within ${ms} ms`)
    await new Promise((r) => setTimeout(r, 50))
  }
}

/** A signed-in member of the clinic with notifications allowed, listening to the clinic's news. */
async function openPortal(email: string, path: string) {
  session = await openBrowser({ timezoneId: 'Asia/Ho_Chi_Minh' })
  await session.browser.grantPermissions(['notifications'], { origin: portalUrl })
  await session.browser.addInitScript(recordNotifications)
  await skipTours(session.browser)
  const { page } = session
  await signInThroughScreen(page, email, path)
  await listening(page)
  await realFocus(page)
  return page
}

/** Playwright tells every page it has the focus; from here on only the tab in front has it. */
async function realFocus(page: Page) {
  await (await session!.browser.newCDPSession(page)).send('Emulation.setFocusEmulationEnabled', { enabled: false })
  await lookBack(page)
}

const listening = (page: Page) =>
  page.locator('[data-testid="desktop-notifier"][data-channel="connected"]').waitFor({ state: 'attached', timeout: 10_000 })

/** Staff turn to another program: another tab takes the focus from the portal's page. */
async function lookAway(page: Page) {
  await (await session!.browser.newPage()).bringToFront()
  await expectWithin(5000, 'the portal losing the focus', () => page.evaluate(() => !document.hasFocus()))
}

async function lookBack(page: Page) {
  await page.bringToFront()
  await expectWithin(5000, 'the portal getting the focus', () => page.evaluate(() => document.hasFocus()))
}

const books = (customer: CreatedCustomer) =>
  ownerBooks(owner, { customerId: customer.id, petId: customer.pets[0]!.id, serviceIds: [service.providerServiceId], at: weekdayMorning(3) })

describe('desktop notifications', () => {
  it("raise an owner's booking and message only while staff look elsewhere, and a click opens the booking or the conversation", async () => {
    const member = await addStaffMember(owner, 'RECEPTIONIST')
    const seen = await createCustomer(owner, { pets: [{ name: unique('Mực ') }] })
    const missed = await createCustomer(owner, { pets: [{ name: unique('Bơ ') }] })
    await claimCustomer(owner, missed.id, `${unique('chu.nuoi.')}@example.vn`)
    const page = await openPortal(member.email, '/')

    // Staff looking at the portal learn of it from the bell, not the desktop.
    await books(seen)
    await lookAway(page)
    const booking = await books(missed)
    await expectWithin(10_000, 'the booking on the desktop', async () => (await raisedSoFar(page)).length === 1)
    await ownerWrites(owner, missed.id, { content: 'Bé nhà em\nbỏ ăn từ sáng ạ' })
    await expectWithin(10_000, 'the message on the desktop', async () => (await raisedSoFar(page)).length === 2)

    const [onDesktop, message] = await raisedSoFar(page)
    expect(onDesktop!.title).toBe('Lịch hẹn mới')
    const [line, clinic] = onDesktop!.body.split('\n')
    expect(line).toContain(`${missed.fullName} đặt lịch cho ${missed.pets[0]!.name} lúc 10:00`)
    expect(clinic).toBe(owner.providerName)
    expect(message).toEqual({ title: 'Tin nhắn mới', body: `${missed.fullName}: Bé nhà em bỏ ăn từ sáng ạ\n${owner.providerName}` })

    await clickRaised(page, 0)
    await page.waitForURL((url) => url.pathname === `/appointments/${booking.id}`)
    await clickRaised(page, 1)
    await page.waitForURL((url) => url.pathname === '/messages' && url.searchParams.get('customerId') === missed.id)
    await expectWithin(5000, 'the conversation opening', async () =>
      (await page.getByTestId('thread-name').textContent()) === missed.fullName)
  })

  it('stay off once the user switches them off in their settings, across a reload, until switched on again', async () => {
    const member = await addStaffMember(owner, 'VET')
    const quiet = await createCustomer(owner, { pets: [{ name: unique('Na ') }] })
    const heard = await createCustomer(owner, { pets: [{ name: unique('Xoài ') }] })
    const page = await openPortal(member.email, '/user-settings')
    const toggle = (checked: boolean) => page.getByRole('switch', { name: 'Thông báo trên màn hình', checked })
    await toggle(true).click()
    await toggle(false).waitFor()
    await page.reload()
    await listening(page)
    await realFocus(page)
    await toggle(false).waitFor()

    await lookAway(page)
    await books(quiet)
    await lookBack(page)
    await toggle(false).click()
    await toggle(true).waitFor()
    await lookAway(page)
    await books(heard)
    // Both bookings came down the same channel in order, so the quiet one was heard and let be.
    await expectWithin(10_000, 'the second booking on the desktop', async () => (await raisedSoFar(page)).length > 0)
    const raised = await raisedSoFar(page)
    expect(raised).toHaveLength(1)
    expect(raised[0]!.body).toContain(heard.pets[0]!.name)
  })
})
