import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { openBrowser, type BrowserSession } from './support/browser'
import {
  bookableServiceId, clinicDay, clinicTime, customerWithPet, ownerBooking, showCustomerList, staffApi, staffBooking,
  type BookingParty, type StaffApi,
} from './support/appointments'
import { demoAccounts, signInThroughScreen, skipTours } from './support/session'

// The demo clinic: Monday to Friday 08:00–18:00 with lunch 12:00–13:30, Sunday closed. The
// browser runs on the clinic's clock, as reception's computers do.
const clinicZone = 'Asia/Ho_Chi_Minh'

let session: BrowserSession | undefined
let reception: StaffApi
let serviceId: string

async function openAs(email: string): Promise<Page> {
  session = await openBrowser({ timezoneId: clinicZone })
  await skipTours(session.browser)
  await signInThroughScreen(session.page, email, '/appointments')
  return session.page
}

const rowOf = (page: Page, party: BookingParty) => page.locator('[data-tour="appt-list"] tbody tr', { hasText: party.petName })

/** Clicks a time-grid slot at its top edge, so the click lands on that slot's start. */
async function clickSlot(page: Page, day: string, time: string, offsetY = 4) {
  const column = page.locator(`.appointment-calendar [data-date="${day}"]`).last()
  const row = page.locator(`.appointment-calendar [data-time="${time}"]`).last()
  await row.scrollIntoViewIfNeeded()
  const columnBox = (await column.boundingBox())!
  const rowBox = (await row.boundingBox())!
  await page.mouse.click(columnBox.x + columnBox.width / 2, rowBox.y + offsetY)
}

async function showWeekOf(page: Page, target: Date) {
  await page.getByRole('tab', { name: 'Lịch' }).click()
  await page.getByRole('button', { name: 'Tuần' }).click()
  const mondayOf = (d: Date) => {
    const day = new Date(d.getTime() + 7 * 3_600_000)
    const weekday = day.getUTCDay() === 0 ? 7 : day.getUTCDay()
    return Date.UTC(day.getUTCFullYear(), day.getUTCMonth(), day.getUTCDate() - weekday + 1)
  }
  const weeks = Math.round((mondayOf(target) - mondayOf(new Date())) / (7 * 86_400_000))
  for (let i = 0; i < weeks; i += 1) await page.getByRole('button', { name: 'Sau' }).click()
  await page.locator(`.appointment-calendar [data-date="${clinicDay(target)}"]`).first().waitFor({ timeout: 10_000 })
}

beforeAll(async () => {
  reception = await staffApi(demoAccounts.receptionist)
  serviceId = await bookableServiceId(reception)
})

afterEach(async () => {
  await session?.close()
  session = undefined
})

afterAll(async () => {
  await session?.close()
})

describe('appointments screen', () => {
  it('shows an owner\'s new booking in the open list without a reload', async () => {
    const party = await customerWithPet(reception, 'Live')
    const page = await openAs(demoAccounts.receptionist)
    await showCustomerList(page, party)
    await expect.poll(() => page.getByText('Không tìm thấy kết quả nào.').isVisible(), { timeout: 5000 }).toBe(true)

    await ownerBooking(reception, party, serviceId, clinicTime(1, 9, 0, 3), 'Bé ăn ít')
    await rowOf(page, party).waitFor({ timeout: 2000 })
    await expect.poll(() => rowOf(page, party).textContent()).toContain('Chờ xác nhận')
  })

  it('confirms, declines with an empty reason and completes', async () => {
    const party = await customerWithPet(reception, 'Flow')
    const second = await customerWithPet(reception, 'Flow')
    const first = await ownerBooking(reception, party, serviceId, clinicTime(1, 10, 0, 4))
    const declined = await ownerBooking(reception, second, serviceId, clinicTime(1, 11, 0, 4))
    const page = await openAs(demoAccounts.receptionist)
    await showCustomerList(page, party)

    const row = rowOf(page, party)
    await row.getByRole('button', { name: 'Xác nhận', exact: true }).click()
    await page.getByRole('dialog', { name: 'Xác nhận lịch hẹn' }).getByRole('button', { name: 'Xác nhận', exact: true }).click()
    await expect.poll(() => row.textContent(), { timeout: 5000 }).toContain('Đã xác nhận')
    const confirmed = await reception.call<{ status: string; confirmedAt: string }>('GET', `/api/v1/appointments/${first.id}`)
    expect(confirmed.status).toBe('CONFIRMED')

    await row.getByRole('button', { name: 'Hoàn thành', exact: true }).click()
    await page.getByRole('dialog', { name: 'Hoàn thành lịch khám' }).getByRole('button', { name: 'Chỉ hoàn thành' }).click()
    await expect.poll(() => row.getByRole('button', { name: 'Tạo hồ sơ', exact: true }).count(), { timeout: 5000 }).toBe(1)
    expect((await reception.call<{ status: string }>('GET', `/api/v1/appointments/${first.id}`)).status).toBe('COMPLETED')

    await showCustomerList(page, second)
    await rowOf(page, second).getByRole('button', { name: 'Từ chối' }).click()
    const reason = page.getByRole('dialog', { name: 'Từ chối lịch hẹn' })
    await reason.getByRole('button', { name: 'Từ chối', exact: true }).click()
    await expect.poll(() => rowOf(page, second).textContent(), { timeout: 5000 }).toContain('Bị từ chối')
    const answer = await reception.call<{ status: string }>('GET', `/api/v1/appointments/${declined.id}`)
    expect(answer.status).toBe('DECLINED')
  })

  it('books 14:30 from an empty calendar slot', async () => {
    const party = await customerWithPet(reception, 'Slot')
    const at = clinicTime(28, 14, 30, 2)
    const page = await openAs(demoAccounts.receptionist)
    await showWeekOf(page, at)
    await clickSlot(page, clinicDay(at), '14:30:00')

    const popup = page.getByRole('dialog', { name: 'Thêm lịch hẹn mới' })
    await popup.waitFor({ timeout: 5000 })
    expect(await popup.getByLabel('Giờ hẹn', { exact: true }).textContent()).toContain('14:30')
    await popup.getByLabel('Khách hàng', { exact: true }).click()
    await popup.getByPlaceholder('Tìm kiếm...').fill(party.customerName)
    await popup.getByRole('option', { name: new RegExp(party.customerName) }).click()
    await expect.poll(() => popup.getByLabel('Thú cưng', { exact: true }).textContent(), { timeout: 5000 }).toContain(party.petName)
    const servicesField = popup.getByLabel('Dịch vụ', { exact: true })
    await servicesField.click()
    await popup.getByRole('option').first().click()
    // Several services may be picked, so the list stays open until it is closed.
    if ((await servicesField.getAttribute('aria-expanded')) === 'true') await servicesField.click()
    await popup.getByRole('button', { name: 'Lưu lịch hẹn' }).click()
    await popup.waitFor({ state: 'detached', timeout: 5000 })

    const booked = await reception.call<{ items: { requestedAt: string; confirmedAt: string; pet: { id: string } }[] }>(
      'GET', `/api/v1/appointments?customerId=${party.customerId}&size=5`)
    expect(booked.items).toHaveLength(1)
    expect(new Date(booked.items[0]!.confirmedAt).getTime()).toBe(at.getTime())
    expect(booked.items[0]!.requestedAt).toBe(booked.items[0]!.confirmedAt)
    await page.locator('.appointment-calendar [data-testid="calendar-event"]', { hasText: party.petName }).waitFor({ timeout: 5000 })
  })

  it('warns on a 12:15 click in the lunch break and opens no booking', async () => {
    const at = clinicTime(28, 12, 0, 3)
    const page = await openAs(demoAccounts.receptionist)
    await showWeekOf(page, at)
    // The 12:00 row is 56 px high; its lower half is 12:15.
    await clickSlot(page, clinicDay(at), '12:00:00', 36)
    await page.getByText('Khung giờ này ngoài giờ làm việc của phòng khám').waitFor({ timeout: 5000 })
    expect(await page.getByRole('dialog', { name: 'Thêm lịch hẹn mới' }).count()).toBe(0)
  })

  it('tints each calendar event in its status colour and marks risky owner requests in the list', async () => {
    const party = await customerWithPet(reception, 'Tint')
    const at = (hour: number) => clinicTime(1, hour, 0, 3)
    await ownerBooking(reception, party, serviceId, at(9), 'Bé bị co giật từ sáng')
    await ownerBooking(reception, party, serviceId, at(10), 'Bé bị tiêu chảy')
    const cancelled = await staffBooking(reception, party, serviceId, at(14))
    if (cancelled.status === 'PENDING') await reception.call('PATCH', `/api/v1/appointments/${cancelled.id}/confirm`, {})
    await reception.call('PATCH', `/api/v1/appointments/${cancelled.id}/cancel`, { reason: '' })
    const page = await openAs(demoAccounts.receptionist)
    await showCustomerList(page, party)

    const list = page.locator('[data-tour="appt-list"]')
    await rowOf(page, party).first().waitFor({ timeout: 5000 })
    expect(await list.getByRole('img', { name: 'AI cảnh báo rủi ro cao' }).count()).toBe(1)
    expect(await list.getByRole('img', { name: 'AI lưu ý rủi ro trung bình' }).count()).toBe(1)
    expect(await list.locator('tbody tr', { hasText: '09:00' }).getByRole('img', { name: 'AI cảnh báo rủi ro cao' }).count()).toBe(1)

    await showWeekOf(page, at(9))
    const look = async (time: string) => {
      const event = page.locator('.appointment-calendar [data-testid="calendar-event"]', { hasText: party.petName }).filter({ hasText: time })
      await event.waitFor({ timeout: 5000 })
      return event.evaluate((el) => {
        const outer = getComputedStyle(el.closest<HTMLElement>('[style*="--fc-event-color"]')!)
        return { text: getComputedStyle(el).color, border: outer.borderTopColor, background: outer.backgroundColor }
      })
    }
    for (const [time, colour] of [['09:00', 'rgb(245, 158, 11)'], ['14:00', 'rgb(239, 68, 68)']] as const) {
      const seen = await look(time)
      expect(seen.text).toBe(colour)
      expect(seen.border).toBe(colour)
      // A pale tint of the colour, not the colour itself.
      expect(seen.background).not.toBe(colour)
      expect(seen.background).not.toBe('rgba(0, 0, 0, 0)')
    }
  })

  it('clears the time message of the booking form once the date changes', async () => {
    const page = await openAs(demoAccounts.receptionist)
    await page.getByRole('button', { name: 'Thêm lịch hẹn' }).click()
    const popup = page.getByRole('dialog', { name: 'Thêm lịch hẹn mới' })
    await popup.getByLabel('Giờ hẹn', { exact: true }).click()
    await page.getByRole('dialog', { name: 'Chọn giờ' }).locator('[data-column="hour"] [data-value="03"]').click()
    await popup.getByRole('heading', { name: 'Thêm lịch hẹn mới' }).click()
    await popup.getByRole('button', { name: 'Lưu lịch hẹn' }).click()
    const timeField = popup.getByLabel('Giờ hẹn', { exact: true })
    await expect.poll(() => timeField.getAttribute('aria-invalid'), { timeout: 5000 }).toBe('true')

    await popup.getByLabel('Ngày hẹn', { exact: true }).click()
    const calendar = page.locator('[role="dialog"][aria-label^="Tháng"]')
    await calendar.getByRole('button', { name: 'Tháng sau' }).click()
    await calendar.locator('button[data-day="15"]:not(:disabled)').first().click()
    await expect.poll(() => timeField.getAttribute('aria-invalid'), { timeout: 5000 }).toBe(null)
    expect(await popup.getByText(/Giờ hẹn đã qua|khung giờ làm việc|đóng cửa/).count()).toBe(0)
  })

  it('shows a staff member who is not the owner the lock line on a completed appointment', async () => {
    const party = await customerWithPet(reception, 'Lock')
    const booked = await staffBooking(reception, party, serviceId, clinicTime(1, 15, 0, 5))
    if (booked.status === 'PENDING') await reception.call('PATCH', `/api/v1/appointments/${booked.id}/confirm`, {})
    await reception.call('PATCH', `/api/v1/appointments/${booked.id}/complete`)
    const page = await openAs(demoAccounts.receptionist)
    await showCustomerList(page, party)

    await rowOf(page, party).getByRole('button', { name: 'Sửa' }).click()
    const popup = page.getByRole('dialog', { name: 'Chỉnh sửa lịch hẹn' })
    await popup.getByTestId('edit-lock').waitFor({ timeout: 5000 })
    expect(await popup.getByLabel('Trạng thái', { exact: true }).isDisabled()).toBe(true)
    expect(await popup.getByRole('radio', { name: 'Giảm giá' }).isDisabled()).toBe(true)
  })
})

