import { afterEach, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { openBrowser, type BrowserSession } from './support/browser'
import { clinicTime, customerWithPet, bookableServiceId, staffApi, staffBooking } from './support/appointments'
import { createStockItem, signInAs, unique } from './support/factories'
import { pdfText } from './support/pdfText'
import { demoAccounts, signInThroughScreen, skipTours } from './support/session'

const sessions: BrowserSession[] = []

afterEach(async () => {
  await Promise.all(sessions.splice(0).map((s) => s.close()))
})

/** Signed in as the owner on `path`; detail pages keep their own tour memory, so theirs is skipped too. */
async function openAsOwner(path: string): Promise<Page> {
  const session = await openBrowser()
  sessions.push(session)
  await skipTours(session.browser, [path, '/inventory'])
  await signInThroughScreen(session.page, demoAccounts.owner, path)
  return session.page
}

const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).first().waitFor({ timeout: 10_000 })

/** A confirmed booking of a fresh customer's dog, on a weekday morning inside the demo clinic's hours. */
async function confirmedBooking(label: string) {
  const owner = await staffApi(demoAccounts.owner)
  const party = await customerWithPet(owner, label)
  const booking = await staffBooking(owner, party, await bookableServiceId(owner), clinicTime(1, 9, 30, 3))
  return { owner, party, booking }
}

describe('appointment detail', () => {
  it('completes a confirmed visit with two supplies: the stock drops and the usages show on the booking', async () => {
    const stock = await signInAs('owner')
    const gauze = await createStockItem(stock, { name: unique('Bông gạc '), unit: 'gói' }, [{ quantityReceived: 10 }])
    const drops = await createStockItem(stock, { name: unique('Thuốc nhỏ tai '), unit: 'lọ' }, [{ quantityReceived: 5 }])
    const { owner, party, booking } = await confirmedBooking('Vật tư')
    const page = await openAsOwner(`/appointments/${booking.id}`)
    await page.getByRole('heading', { name: 'Chi tiết yêu cầu đặt lịch' }).waitFor()

    await page.getByRole('button', { name: 'Hoàn thành khám' }).click()
    const popup = page.getByRole('dialog', { name: 'Hoàn thành lịch khám' })
    await popup.getByText('Chưa chọn vật tư nào.').waitFor()
    for (const [item, quantity] of [[gauze, '2'], [drops, '1,5']] as const) {
      await popup.getByRole('button', { name: 'Thêm vật tư' }).click()
      const line = popup.getByTestId('supply-line').last()
      await line.locator('[aria-haspopup="listbox"]').click()
      await page.getByPlaceholder('Tìm kiếm...').fill(item.name)
      await page.getByRole('option', { name: `${item.name} (${item.unit})` }).click()
      await line.getByPlaceholder('SL').fill(quantity)
    }
    await popup.getByRole('button', { name: 'Hoàn thành', exact: true }).click()
    await toast(page, `Đã hoàn thành lịch hẹn cho bé ${party.petName}`)
    await popup.waitFor({ state: 'detached' })

    const usages = page.getByTestId('usages')
    await usages.getByText(`${gauze.name} × 2 gói`).waitFor({ timeout: 10_000 })
    await usages.getByText(`${drops.name} × 1,5 lọ`).waitFor()
    expect(await page.getByTestId('status').textContent()).toContain('Hoàn thành')
    const stored = await owner.call<{ status: string }>('GET', `/api/v1/appointments/${booking.id}`)
    expect(stored.status).toBe('COMPLETED')

    await page.goto(`${page.url().split('/appointments')[0]}/inventory`)
    await page.getByRole('row').filter({ hasText: gauze.name }).getByText('8 gói').waitFor({ timeout: 10_000 })
    await page.getByRole('row').filter({ hasText: drops.name }).getByText('3,5 lọ').waitFor()
  })

  it('opens the receipt in a new window that prints only the sheet', async () => {
    const { owner, party, booking } = await confirmedBooking('Biên nhận')
    await owner.call('PATCH', `/api/v1/appointments/${booking.id}`, { priceAdjustmentAmount: -10_000, reason: 'Khách quen' })
    await owner.call('PATCH', `/api/v1/appointments/${booking.id}/complete`, { items: [] })
    const receipt = await owner.call<{ total: number }>('GET', `/api/v1/appointments/${booking.id}/receipt`)
    const code = booking.id.slice(0, 8).toUpperCase()

    const page = await openAsOwner(`/appointments/${booking.id}`)
    const [sheetPage] = await Promise.all([
      page.context().waitForEvent('page', { timeout: 10_000 }),
      page.getByRole('button', { name: 'Xuất biên nhận' }).click(),
    ])
    await sheetPage.getByTestId('receipt-sheet').waitFor({ timeout: 10_000 })
    expect(await sheetPage.title()).toBe(`Biên nhận ${code}`)
    expect(new URL(sheetPage.url()).pathname).toBe(`/appointments/${booking.id}/receipt`)

    // What the printer gets, read back from Chromium's own PDF: the sheet and nothing else (the
    // toolbar is hidden in print and this route has no frame). Spacing in a PDF is positioning,
    // so the texts are compared without their white space.
    const { pages, text } = pdfText(await sheetPage.pdf({ format: 'A4' }))
    const compact = (value: string) => value.replace(/\s+/g, '')
    const printed = compact(text)
    expect(pages).toBe(1)
    expect(printed).toBe(compact(await sheetPage.getByTestId('receipt-sheet').innerText()))
    for (const part of ['BIÊN NHẬN', `Mã lịch hẹn: ${code}`, party.customerName, party.petName, 'Giảm giá — Khách quen',
      `Tổng cộng ${new Intl.NumberFormat('vi-VN').format(receipt.total)} ₫`]) {
      expect(printed).toContain(compact(part))
    }
    expect(printed).not.toContain(compact('In biên nhận'))
    expect(printed).not.toContain(compact('Quay lại'))
  })
})
