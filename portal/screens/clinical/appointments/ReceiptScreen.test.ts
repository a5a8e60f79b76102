import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { ApiError, setApi } from '@/core/api'
import { fakeApi } from '@/core/api/fakeApi'
import type { Receipt } from '@/core/api/types'
import { SnackbarService } from '@/core/services/snackbar'
import ReceiptScreen from './ReceiptScreen.vue'

let wrapper: VueWrapper | undefined

beforeEach(() => {
  vi.spyOn(SnackbarService, 'error')
  document.title = 'Ternova'
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
  setApi(undefined)
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

async function openReceipt(getReceipt: () => Promise<Receipt>) {
  setApi(fakeApi({ appointment: { getReceipt } }))
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/appointments/:id/receipt', component: ReceiptScreen },
      { path: '/appointments/:id', component: { template: '<p>detail</p>' } },
    ],
  })
  await router.push('/appointments/abcdef12-99/receipt')
  wrapper = mount(ReceiptScreen, { attachTo: document.body, global: { plugins: [router] } })
  await flushPromises()
  return router
}

/** Intl writes a no-break space before the ₫ sign; the tests read it as a plain one. */
const plain = (text: string | null | undefined) => (text ?? '').replace(/\u00a0/g, ' ')
const sheetLines = () => document.querySelector('[data-testid="receipt-sheet"]')!.textContent!.replace(/\s+/g, ' ').trim()

describe('ReceiptScreen', () => {
  it('prints the clinic name alone, the fallbacks for missing names, and the total as received', async () => {
    await openReceipt(async () => ({
      appointmentId: 'abcdef12-99', visitDate: '2030-01-07T02:00:00Z',
      clinicName: null, clinicAddress: null, clinicPhone: null, clinicLogoUrl: null,
      customerName: null, customerPhone: null, petName: 'Mực', petSpecies: 'Chó',
      items: [{ name: null, price: 150_000 }, { name: 'Tư vấn', price: 0 }],
      total: 120_000,
    }))
    const header = document.querySelector('[data-testid="receipt-sheet"] header')!
    expect(header.textContent!.trim()).toBe('Phòng khám')
    expect(header.querySelector('img')).toBeNull()
    expect(sheetLines()).toContain('Mã lịch hẹn: ABCDEF12 · Ngày khám: 7/1/2030')
    expect(sheetLines()).toContain('Khách hàng—')
    expect(sheetLines()).toContain('Thú cưngMựcChó')
    const rows = [...document.querySelectorAll('tbody tr')].map((r) => [...r.querySelectorAll('td')].map((c) => plain(c.textContent)))
    expect(rows).toEqual([['Dịch vụ', '150.000 ₫'], ['Tư vấn', '0 ₫']])
    expect([...document.querySelectorAll('[data-testid="receipt-total"] span')].map((s) => plain(s.textContent))).toEqual(['Tổng cộng', '120.000 ₫'])
    expect(document.title).toBe('Biên nhận ABCDEF12')
    expect(document.querySelector('[data-testid="receipt-toolbar"]')).not.toBeNull()
  })

  it('prints the letterhead in full when the clinic has one', async () => {
    await openReceipt(async () => ({
      appointmentId: 'abcdef12-99', visitDate: '2030-01-07T02:00:00Z',
      clinicName: 'PK Ánh Dương', clinicAddress: '12 Lê Lợi', clinicPhone: '0281234567', clinicLogoUrl: '/files/logo.png',
      items: [], total: 0,
    }))
    const header = document.querySelector('[data-testid="receipt-sheet"] header')!
    expect(header.querySelector('img')!.getAttribute('alt')).toBe('logo')
    expect([...header.querySelectorAll('p')].map((p) => p.textContent)).toEqual(['PK Ánh Dương', '12 Lê Lợi', 'SĐT: 0281234567'])
  })

  it.each([
    { opened: 'by the appointment screen', opener: {}, closes: true, path: '/appointments/abcdef12-99/receipt' },
    { opened: 'on its own', opener: null, closes: false, path: '/appointments/abcdef12-99' },
  ])('"Quay lại" of a receipt opened $opened closes its window only then', async ({ opener, closes, path }) => {
    vi.stubGlobal('opener', opener)
    const close = vi.spyOn(window, 'close').mockImplementation(() => {})
    const router = await openReceipt(async () => ({ appointmentId: 'abcdef12-99', visitDate: '2030-01-07T02:00:00Z', items: [], total: 0 }))
    const back = [...document.querySelectorAll('button')].find((b) => b.textContent!.trim() === 'Quay lại')!
    back.click()
    await flushPromises()
    expect(close).toHaveBeenCalledTimes(closes ? 1 : 0)
    expect(router.currentRoute.value.fullPath).toBe(path)
  })

  it('says the receipt could not be loaded, without a toolbar or a sheet', async () => {
    await openReceipt(async () => {
      throw new ApiError({ method: 'GET', url: '/receipt', status: 409, data: { message: 'Chỉ xuất biên nhận cho lịch hẹn đã hoàn thành.' } })
    })
    expect(SnackbarService.error).toHaveBeenCalledWith('Chỉ xuất biên nhận cho lịch hẹn đã hoàn thành.')
    expect(document.body.textContent).toContain('Không thể tải biên nhận cho lịch hẹn này.')
    expect(document.querySelector('[data-testid="receipt-toolbar"]')).toBeNull()
    expect(document.querySelector('[data-testid="receipt-sheet"]')).toBeNull()
  })
})
