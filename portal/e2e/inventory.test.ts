import { afterEach, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import type { BrowserSession } from './support/browser'
import { createStockItem, signInAs, unique } from './support/factories'
import { typeInCombo } from './support/petForm'
import { demoAccounts, signedInBrowser } from './support/session'

const sessions: BrowserSession[] = []

afterEach(async () => {
  await Promise.all(sessions.splice(0).map((s) => s.close()))
})

const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).first().waitFor()

interface Batch { batchCode: string | null; quantityRemaining: number; supplierName: string | null }

describe('inventory', () => {
  it('receives a batch from a new supplier, then writes stock off from the batch expiring first', async () => {
    const owner = await signInAs('owner')
    const item = await createStockItem(owner, { name: unique('Thuốc nhỏ mắt '), unit: 'lọ', reorderThreshold: 5 },
      [{ batchCode: 'CU-01', quantityReceived: 4, expiresInDays: 90 }])
    const supplier = unique('Nhà cung cấp mới ')
    const session = await signedInBrowser(demoAccounts.owner, '/inventory')
    sessions.push(session)
    const { page } = session
    const row = page.getByRole('row').filter({ hasText: item.name })
    await row.getByText('4 lọ').waitFor()

    await row.getByRole('button', { name: 'Nhập kho' }).click()
    const receive = page.getByRole('dialog', { name: 'Nhập kho' })
    await receive.getByText(`Mặt hàng: ${item.name}`).waitFor()
    await typeInCombo(receive, 'Nhà cung cấp (tuỳ chọn)', [supplier])
    await receive.getByRole('combobox', { name: 'Nhà cung cấp (tuỳ chọn)' }).getByText(supplier).waitFor()
    await receive.locator('input[name="quantityReceived"]').fill('10,5')
    await receive.locator('input[name="costPricePerUnit"]').fill('120000')
    await receive.locator('input[name="batchCode"]').fill('MOI-01')
    await receive.getByRole('button', { name: 'Nhập kho' }).click()
    await toast(page, 'Đã nhập kho')
    await receive.waitFor({ state: 'detached' })
    await row.getByText('14,5 lọ').waitFor()
    const suppliers = await owner.request<{ name: string }[]>('GET', '/api/v1/inventory/suppliers')
    expect(suppliers.map((s) => s.name)).toContain(supplier)

    await row.getByRole('button', { name: 'Lịch sử lô' }).click()
    const history = page.getByRole('dialog', { name: 'Lịch sử nhập kho' })
    const received = history.getByRole('listitem').filter({ hasText: `MOI-01 · ${supplier}` })
    await received.waitFor()
    expect(await received.textContent()).toMatch(/10,5\/10,5.*120\.000\s₫\/đv/)
    await history.locator('footer').getByRole('button', { name: 'Đóng' }).click()

    // More than the stock is refused by the service, and the dialog keeps what was typed.
    await row.getByRole('button', { name: 'Điều chỉnh kho' }).click()
    const writeOff = page.getByRole('dialog', { name: 'Điều chỉnh kho' })
    await writeOff.getByText('Tồn hiện tại: 14,5 lọ').waitFor()
    const quantity = writeOff.locator('input[name="writeOffQuantity"]')
    await quantity.fill('20')
    await writeOff.getByRole('button', { name: 'Xác nhận điều chỉnh' }).click()
    await toast(page, `Không đủ tồn kho: "${item.name}" chỉ còn 14,5 lọ, cần 20 lọ.`)
    expect(await quantity.inputValue()).toBe('20')

    await quantity.fill('5')
    await writeOff.getByLabel('Lý do').click()
    await page.getByRole('option', { name: 'Hết hạn phải huỷ' }).click()
    await writeOff.locator('textarea[name="writeOffNote"]').fill('Lọ bị nứt')
    await writeOff.getByRole('button', { name: 'Xác nhận điều chỉnh' }).click()
    await toast(page, 'Đã điều chỉnh tồn kho')
    await row.getByText('9,5 lọ').waitFor()

    const batches = await owner.request<Batch[]>('GET', `/api/v1/inventory/items/${item.id}/batches`)
    expect(Object.fromEntries(batches.map((b) => [b.batchCode, b.quantityRemaining]))).toEqual({ 'CU-01': 0, 'MOI-01': 9.5 })
  })

  it('takes a supplier picked by a click or by Enter on the highlighted match inside the dialog', async () => {
    const owner = await signInAs('owner')
    const supplier = unique('Công ty TNHH Dược Thú y Hà Nội ')
    await createStockItem(owner, {}, [{ quantityReceived: 1, newSupplierName: supplier }])
    const item = await createStockItem(owner, { unit: 'hộp' })
    const session = await signedInBrowser(demoAccounts.owner, '/inventory')
    sessions.push(session)
    const { page } = session
    const row = page.getByRole('row').filter({ hasText: item.name })
    await row.getByRole('button', { name: 'Nhập kho' }).click()
    const receive = page.getByRole('dialog', { name: 'Nhập kho' })
    const combo = receive.getByRole('combobox', { name: 'Nhà cung cấp (tuỳ chọn)' })

    await combo.click()
    await page.getByRole('option', { name: supplier, exact: true }).click()
    await combo.getByText(supplier, { exact: true }).waitFor()
    expect(await combo.getAttribute('aria-expanded')).toBe('false')

    await combo.click()
    const search = receive.getByPlaceholder('Tìm kiếm hoặc nhập mới...')
    await search.fill(`Hà Nội ${supplier.split(' ').pop()}`)
    await search.press('Enter')
    await combo.getByText(supplier, { exact: true }).waitFor()

    await receive.locator('input[name="quantityReceived"]').fill('2')
    await receive.locator('input[name="costPricePerUnit"]').fill('50000')
    await receive.getByRole('button', { name: 'Nhập kho' }).click()
    await toast(page, 'Đã nhập kho')
    const batches = await owner.request<Batch[]>('GET', `/api/v1/inventory/items/${item.id}/batches`)
    expect(batches.map((b) => b.supplierName)).toEqual([supplier])
  })
})
