import { afterEach, describe, expect, it } from 'vitest'
import { readFile } from 'node:fs/promises'
import ExcelJS from 'exceljs'
import type { Page } from 'playwright-core'
import { openBrowser, type BrowserSession } from './support/browser'
import { bookableServiceId, clinicTime, customerWithPet, showCustomerList, staffApi, staffBooking } from './support/appointments'
import { demoAccounts, signInThroughScreen, skipTours } from './support/session'

let session: BrowserSession | undefined

afterEach(async () => {
  await session?.close()
  session = undefined
})

/** Clicks "Xuất Excel", picks the format and waits for the browser to receive the file. */
async function exportAs(page: Page, format: 'Excel (.xlsx)' | 'CSV (UTF-8)'): Promise<Buffer> {
  await page.getByRole('button', { name: 'Xuất Excel' }).click()
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 30_000 }),
    page.getByRole('menuitem', { name: format }).click(),
  ])
  const path = await download.path()
  if (!path) throw new Error(`the ${format} download failed: ${await download.failure()}`)
  return readFile(path)
}

describe('export', () => {
  it('gives the filtered appointments as a workbook a spreadsheet library reads, and as CSV with the BOM', async () => {
    const reception = await staffApi(demoAccounts.receptionist)
    const serviceId = await bookableServiceId(reception)
    const party = await customerWithPet(reception, 'Xuất Đặng Thị Ánh')
    const other = await customerWithPet(reception, 'Xuất khác')
    const at = clinicTime(1, 9, 30, 3)
    const booked = await staffBooking(reception, party, serviceId, at)
    if (booked.status === 'PENDING') await reception.call('PATCH', `/api/v1/appointments/${booked.id}/confirm`, {})
    await staffBooking(reception, other, serviceId, clinicTime(1, 10, 30, 3))

    session = await openBrowser({ timezoneId: 'Asia/Ho_Chi_Minh' })
    await skipTours(session.browser)
    await signInThroughScreen(session.page, demoAccounts.receptionist, '/appointments')
    const page = session.page
    await showCustomerList(page, party)
    await page.locator('tbody tr', { hasText: party.petName }).waitFor({ timeout: 10_000 })

    const workbook = new ExcelJS.Workbook()
    const xlsx = await exportAs(page, 'Excel (.xlsx)')
    await workbook.xlsx.load(xlsx.buffer.slice(xlsx.byteOffset, xlsx.byteOffset + xlsx.byteLength) as ArrayBuffer)
    const sheet = workbook.getWorksheet('Lịch hẹn')
    expect(sheet?.getRow(1).values).toEqual([undefined, 'Thời gian', 'Thú cưng', 'Khách hàng', 'Dịch vụ', 'Trạng thái'])
    expect(sheet?.rowCount).toBe(2)
    const row = sheet!.getRow(2)
    expect(row.getCell(2).value).toBe(party.petName)
    expect(row.getCell(3).value).toBe(party.customerName)
    expect(row.getCell(5).value).toBe('Đã xác nhận')
    // A date cell holding the clinic's wall-clock time of the booking.
    const when = row.getCell(1).value
    expect(when).toBeInstanceOf(Date)
    expect((when as Date).toISOString()).toBe(new Date(at.getTime() + 7 * 3_600_000).toISOString())

    const csv = await exportAs(page, 'CSV (UTF-8)')
    expect([...csv.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf])
    const lines = csv.subarray(3).toString('utf8').trim().split('\r\n')
    expect(lines[0]).toBe('Thời gian,Thú cưng,Khách hàng,Dịch vụ,Trạng thái')
    expect(lines).toHaveLength(2)
    expect(lines[1]).toContain(`,${party.petName},${party.customerName},`)
  })
})
