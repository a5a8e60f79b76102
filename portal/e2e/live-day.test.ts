import { afterAll, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { tokenExpiry } from '../core/realtime/connectToken'
import { openBrowser, type BrowserSession } from './support/browser'
import { bookableServiceId, clinicTime, customerWithPet, ownerBooking, showCustomerList, staffApi } from './support/appointments'
import { demoAccounts, signInThroughScreen, skipTours } from './support/session'
import { restartSharedService } from './support/sharedService'

// Short-lived tokens, so that a long day's expiry happens within the scenario.
const shortTokens = ['--access-token-seconds', '15']
const clinicZone = 'Asia/Ho_Chi_Minh'

let session: BrowserSession | undefined

afterAll(async () => {
  await session?.close()
  await restartSharedService()
})

/** Waits until `check` holds, polling; fails after `ms`. */
async function until(ms: number, what: string, check: () => boolean | Promise<boolean>) {
  const deadline = Date.now() + ms
  while (!(await check())) {
    if (Date.now() > deadline) expect.fail(`${what} did not happen within ${ms} ms`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

const realtimeState = (page: Page) => page.locator('[data-realtime]').first().getAttribute('data-realtime')

it('an appointments screen left open past its token and a service restart still shows bookings, those of the gap included', async () => {
  await restartSharedService(shortTokens)
  const reception = await staffApi(demoAccounts.receptionist)
  const party = await customerWithPet(reception, 'Gap')
  const serviceId = await bookableServiceId(reception)

  session = await openBrowser({ timezoneId: clinicZone })
  const page = session.page
  // Every socket goes through the test, so one can be kept from reconnecting while the
  // scenario books in the gap.
  let holding = false
  let open = 0
  await page.routeWebSocket(/\/ws$/, (socket) => {
    if (holding) return socket.close()
    socket.connectToServer()
    open++
    socket.onClose(() => { open-- })
  })
  await skipTours(session.browser)
  await signInThroughScreen(page, demoAccounts.receptionist, '/appointments')
  await showCustomerList(page, party)
  const rows = page.locator('[data-tour="appt-list"] tbody tr', { hasText: party.petName })

  // The frame's bell, the desktop notifier and the screen share the clinic's one connection.
  await page.locator('[data-realtime="connected"]').waitFor({ timeout: 15_000 })
  expect(open).toBe(1)

  const opened = await page.evaluate(() => localStorage.getItem('auth_token'))
  const expiry = tokenExpiry(opened!)!
  await until(30_000, 'the first token running out', () => Date.now() / 1000 > expiry)

  holding = true
  await restartSharedService(shortTokens)
  await until(10_000, 'the screen noticing the restart', async () => (await realtimeState(page)) === 'down')
  await ownerBooking(reception, party, serviceId, clinicTime(1, 9, 0, 3))
  holding = false

  await page.locator('[data-realtime="connected"]').waitFor({ timeout: 15_000 })
  await until(5000, 'the booking of the gap showing', async () => (await rows.count()) === 1)
  expect(await page.evaluate(() => localStorage.getItem('auth_token'))).not.toBe(opened)

  await ownerBooking(reception, party, serviceId, clinicTime(1, 10, 0, 3))
  await until(5000, 'the next booking arriving live', async () => (await rows.count()) === 2)
})
