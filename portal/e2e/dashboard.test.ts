import { afterEach, beforeAll, describe, expect, it } from 'vitest'
import { portalUrl, type BrowserSession } from './support/browser'
import {
  addStaffMember, createCustomer, createService, ownerBooks, signInAs, staffBooks, unique, weekdayMorning,
  type ApiSession, type CreatedCustomer, type CreatedService,
} from './support/factories'
import { openBrowser } from './support/browser'
import { signInThroughScreen, skipTours } from './support/session'

const clinicZone = 'Asia/Ho_Chi_Minh'

let owner: ApiSession
let service: CreatedService
let session: BrowserSession | undefined

beforeAll(async () => {
  owner = await signInAs('owner')
  service = await createService(owner, { name: unique('Tắm sấy ') })
})

afterEach(async () => {
  await session?.close()
  session = undefined
})

const petOf = (customer: CreatedCustomer) => customer.pets[0]!

describe('notification bell', () => {
  it("raises its count for an owner's booking within one poll and opens that appointment from the panel", async () => {
    // A new member has an empty bell, whatever else the clinic went through.
    const member = await addStaffMember(owner, 'RECEPTIONIST')
    const customer = await createCustomer(owner, { pets: [{ name: unique('Mực ') }] })
    session = await openBrowser({ timezoneId: clinicZone })
    await skipTours(session.browser)
    const { page } = session
    await signInThroughScreen(page, member.email, '/')
    const bell = page.getByRole('button', { name: 'Thông báo' })
    await bell.waitFor({ timeout: 10_000 })
    await expect(page.getByTestId('notification-count').count()).resolves.toBe(0)

    const booking = await ownerBooks(owner, { customerId: customer.id, petId: petOf(customer).id, serviceIds: [service.providerServiceId], at: weekdayMorning(2) })
    // The count is polled every 20 s.
    await page.getByTestId('notification-count').filter({ hasText: '1' }).waitFor({ timeout: 25_000 })

    await bell.click()
    const row = page.getByTestId('notification-row').filter({ hasText: petOf(customer).name })
    await row.waitFor({ timeout: 10_000 })
    await expect(row.textContent()).resolves.toContain('Lịch hẹn mới')
    await row.click()
    await page.waitForURL((url) => url.pathname === `/appointments/${booking.id}`, { timeout: 10_000 })
    await page.getByTestId('notification-count').waitFor({ state: 'detached', timeout: 10_000 })
  })
})

describe('dashboard', () => {
  it("lists the day's appointments in time order, each opening its appointment", async () => {
    const day = weekdayMorning(1)
    const first = await createCustomer(owner, { pets: [{ name: unique('Bông ') }] })
    const second = await createCustomer(owner, { pets: [{ name: unique('Na ') }] })
    const late = await staffBooks(owner, { customerId: first.id, petId: petOf(first).id, serviceIds: [service.providerServiceId], at: new Date(day.getTime() + 5 * 3_600_000) })
    const early = await ownerBooks(owner, { customerId: second.id, petId: petOf(second).id, serviceIds: [service.providerServiceId], at: day })

    session = await openBrowser({ timezoneId: clinicZone })
    await skipTours(session.browser)
    const { page } = session
    // The page lives on that day at 09:00, so the bookings are "today" whenever the run happens.
    await page.clock.setFixedTime(new Date(day.getTime() - 3_600_000))
    await signInThroughScreen(page, owner.email, '/')
    await page.getByTestId('greeting').filter({ hasText: 'Chào buổi sáng' }).waitFor({ timeout: 15_000 })

    const rows = page.getByTestId('today-row')
    const ours = rows.filter({ hasText: new RegExp(`${petOf(first).name}|${petOf(second).name}`) })
    await ours.nth(1).waitFor({ timeout: 15_000 })
    expect(await ours.evaluateAll((links) => links.map((a) => a.getAttribute('href')))).toEqual([
      `/appointments/${early.id}`, `/appointments/${late.id}`,
    ])
    await expect(ours.first().textContent()).resolves.toMatch(/10:00.*Chờ xác nhận/s)
    await expect(ours.nth(1).textContent()).resolves.toMatch(/15:00.*Đã xác nhận/s)

    await ours.first().click()
    await page.waitForURL(`${portalUrl}/appointments/${early.id}`, { timeout: 10_000 })
  })
})

describe('from the overview', () => {
  it('"Chờ xác nhận" opens every pending booking, also one weeks ahead', async () => {
    const customer = await createCustomer(owner, { pets: [{ name: unique('Xa ') }] })
    await ownerBooks(owner, { customerId: customer.id, petId: petOf(customer).id, serviceIds: [service.providerServiceId], at: weekdayMorning(20) })
    session = await openBrowser({ timezoneId: clinicZone })
    await skipTours(session.browser)
    const { page } = session
    await signInThroughScreen(page, owner.email, '/')

    await page.getByRole('link', { name: /Chờ xác nhận/ }).click()
    await page.waitForURL((url) => url.pathname === '/appointments', { timeout: 10_000 })
    await page.locator('[data-tour="appt-list"] tbody tr', { hasText: petOf(customer).name }).waitFor({ timeout: 10_000 })
    await expect(page.getByLabel('Trạng thái', { exact: true }).textContent()).resolves.toContain('Chờ xác nhận')
  })

  it('a screen opened from a scrolled one starts at its top', async () => {
    session = await openBrowser({ timezoneId: clinicZone })
    await skipTours(session.browser)
    const { page } = session
    await page.setViewportSize({ width: 1024, height: 640 })
    await signInThroughScreen(page, owner.email, '/settings')
    await page.getByTestId('staff-table').waitFor({ timeout: 10_000 })
    const content = page.getByTestId('frame-content')
    await content.evaluate((main) => { main.scrollTop = main.scrollHeight })
    await expect.poll(() => content.evaluate((main) => main.scrollTop)).toBeGreaterThan(100)

    await page.getByRole('link', { name: 'Tổng quan', exact: true }).click()
    await page.getByTestId('today-card').waitFor({ timeout: 10_000 })
    expect(await content.evaluate((main) => main.scrollTop)).toBe(0)
  })
})
