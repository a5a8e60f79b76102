import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { ApiError, setApi } from '@/core/api'
import { fakeApi, type GroupMocks, type OperationMock } from '@/core/api/fakeApi'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore } from '@/core/session'
import CustomerDetailScreen from './CustomerDetailScreen.vue'
import type { Customer } from '@/core/api/types'

let wrapper: VueWrapper | undefined
let provider: GroupMocks<'provider'>
let createManualAppointment: OperationMock<'appointment', 'createManualAppointment'>

const hoa: Customer = {
  id: 'c1', fullName: 'Lê Hoa', phone: '0912345678', email: null, status: 'ACTIVE', note: null, monthlyReportSent: 202603,
  winbackSentAt: '2026-03-07T03:00:00Z',
  pets: [
    { id: 'p1', name: 'Bông', species: 'Hamster', gender: 'FEMALE', weightKg: 0, allergies: 'Bụi, Sữa', healthStatus: 'AT_RISK',
      history: [{ status: 'COMPLETED' }, { status: 'CANCELLED' }] },
    { id: 'p2', name: 'Mực', species: 'FISH', gender: 'MALE', weightKg: 1.5, history: [{ status: 'COMPLETED' }] },
  ],
}

const record = {
  id: 'r1', providerId: 'prov', visitDate: '2026-01-05T03:00:00Z', title: 'Viêm da', providerName: null,
  visits: [
    { id: 'v1', visitDate: '2026-01-05T03:00:00Z', subjective: 'Ngứa' },
    { id: 'v2', visitDate: '2026-01-12T03:00:00Z', plan: 'Bôi thuốc' },
  ],
}

beforeEach(() => {
  setActivePinia(createPinia())
  useSessionStore().setUser({ fullName: 'A', email: 'a@demo.test', providers: [{ providerId: 'prov', providerName: 'PK', staffRole: 'VET' }] })
  provider = {
    getProviderCustomerById: vi.fn(async () => structuredClone(hoa)),
    getPetMedicalRecordHistory: vi.fn(async () => ({ items: [record], totalElements: 1 })),
    getPetServiceHistory: vi.fn(async () => { throw new Error('down') }),
    updateProviderCustomerNote: vi.fn(async (_id: string, note: string) => ({ ...hoa, note })),
    getProviderServices: vi.fn(async () => [
      { serviceId: 's1', providerServiceId: 'ps1', name: 'Khám', category: 'CHECKUP', configured: true, custom: false, price: 150000, isActive: true },
    ]),
    getProviderProfile: vi.fn(async () => ({ id: 'prov', name: 'PK', workingHoursSchedule: [] }) as never),
  }
  createManualAppointment = vi.fn(async () => ({ id: 'a1', status: 'CONFIRMED', requestedAt: '2026-01-01T00:00:00Z' }))
  setApi(fakeApi({ provider, appointment: { createManualAppointment } }))
  vi.spyOn(SnackbarService, 'error')
  vi.spyOn(SnackbarService, 'success')
})

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  setApi(undefined)
  vi.restoreAllMocks()
})

async function mountScreen() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/customers/:id', component: CustomerDetailScreen }, { path: '/:rest(.*)*', component: { template: '<div />' } }],
  })
  await router.push('/customers/c1')
  wrapper = mount(CustomerDetailScreen, { attachTo: document.body, global: { plugins: [router] } })
  await flushPromises()
  return { w: wrapper, router }
}

const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)

describe('CustomerDetailScreen', () => {
  it('shows the customer, selects the first pet and loads both of its histories', async () => {
    const { w } = await mountScreen()
    expect(provider.getProviderCustomerById).toHaveBeenCalledWith('c1')
    expect(w.text()).toContain('Đã đến 2 lần')
    expect(w.text()).toContain('Báo cáo tháng gần nhất: 03/2026')
    expect(w.text()).toContain('Đã gửi nhắc quay lại: 07/03/2026')
    expect(button('Trò chuyện với khách hàng')).toBeTruthy()
    expect(button('Tạo mã QR nhận hồ sơ')).toBeUndefined()
    expect(w.text()).toContain('Thông tin chi tiết - Bông')
    expect(w.text()).toContain('Loài: Hamster')
    expect(w.find('[data-testid="pet-tiles"]').findAll('dd').map((d) => d.text())).toEqual([
      'Chưa rõ', 'Cái', 'Chưa rõ', 'Chưa rõ', 'Chưa', 'Bụi, Sữa',
    ])
    expect(w.text()).toContain('Cần chú ý')
    expect(provider.getPetMedicalRecordHistory).toHaveBeenCalledWith('p1', { page: 0, size: 10 })
    expect(provider.getPetServiceHistory).toHaveBeenCalledWith('p1', { page: 0, size: 10 })

    ;([...document.querySelectorAll('button[aria-pressed]')].find((b) => b.textContent?.includes('Mực')) as HTMLElement).click()
    await flushPromises()
    expect(w.text()).toContain('Thông tin chi tiết - Mực')
    expect(w.text()).toContain('Loài: Cá')
    expect(provider.getPetServiceHistory).toHaveBeenLastCalledWith('p2', { page: 0, size: 10 })

    // A failed history says so and offers a retry, never "no results"; the other tab keeps its rows.
    await button('Lịch sử dịch vụ')?.click()
    await flushPromises()
    expect(w.find('[data-testid="load-failed"]').text()).toContain('Không thể tải lịch sử dịch vụ')
    expect(w.text()).not.toContain('Không tìm thấy kết quả nào.')
    provider.getPetServiceHistory!.mockResolvedValueOnce({ items: [{ id: 'a1', date: '2026-02-01T03:00:00Z', type: 'Tiêm phòng', status: 'COMPLETED' }] })
    button('Thử lại')!.click()
    await flushPromises()
    expect(provider.getPetServiceHistory).toHaveBeenLastCalledWith('p2', { page: 0, size: 10 })
    expect(w.text()).toContain('Tiêm phòng')
    await button('Lịch sử bệnh án')?.click()
    await flushPromises()
    expect(w.text()).toContain('Viêm da')
    expect(w.text()).toContain('Chưa rõ')
  })

  it('an empty history still reads "no results"', async () => {
    provider.getPetMedicalRecordHistory!.mockResolvedValue({ items: [], totalElements: 0 })
    const { w } = await mountScreen()
    expect(w.text()).toContain('Không tìm thấy kết quả nào.')
    expect(w.find('[data-testid="load-failed"]').exists()).toBe(false)
  })

  it('opens a record with its visits newest first', async () => {
    await mountScreen()
    ;(document.querySelector('button[aria-label="Chi tiết"]') as HTMLElement).click()
    await flushPromises()
    const dialog = document.querySelector('[role="dialog"]')!.textContent!
    expect(dialog).toContain('Chi tiết bệnh án')
    expect(dialog.indexOf('— Buổi khám ngày 12/1/2026 —')).toBeLessThan(dialog.indexOf('— Buổi khám ngày 5/1/2026 —'))
    expect(dialog.indexOf('Plan (P)')).toBeLessThan(dialog.indexOf('Subjective (S)'))
    expect([...document.querySelectorAll('[role="dialog"] footer button')].map((b) => b.textContent?.trim()))
      .toEqual(['Đóng', 'Xem bệnh án', 'Sửa bệnh án'])
  })

  it('offers no edit of another clinic\'s record; "Thêm bệnh án" opens the editor for the selected pet', async () => {
    provider.getPetMedicalRecordHistory!.mockResolvedValue({ items: [{ ...record, providerId: 'other' }], totalElements: 1 })
    const { router } = await mountScreen()
    ;(document.querySelector('button[aria-label="Chi tiết"]') as HTMLElement).click()
    await flushPromises()
    expect(button('Sửa bệnh án')).toBeUndefined()
    button('Đóng')!.click()
    await flushPromises()
    button('Thêm bệnh án')!.click()
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/records/new?customerId=c1&petId=p1')
  })

  it('offers saving the note only while it differs from the stored one', async () => {
    const { w } = await mountScreen()
    expect(button('Lưu ghi chú')).toBeUndefined()
    await w.find('textarea').setValue('  Hay quên lịch ')
    provider.updateProviderCustomerNote!.mockRejectedValueOnce(new Error('x'))
    button('Lưu ghi chú')!.click()
    await flushPromises()
    expect(SnackbarService.error).toHaveBeenCalledWith('Không lưu được ghi chú')
    expect(button('Lưu ghi chú')).toBeTruthy()
    button('Lưu ghi chú')!.click()
    await flushPromises()
    expect(provider.updateProviderCustomerNote).toHaveBeenLastCalledWith('c1', '  Hay quên lịch ')
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã lưu ghi chú')
    expect(button('Lưu ghi chú')).toBeUndefined()
  })

  it('keeps a note still being typed when the customer reloads after a pet was added', async () => {
    provider.getProviderCustomerById!.mockImplementation(async () => ({ ...structuredClone(hoa), status: 'UNCLAIMED', note: 'Cũ' }))
    const { w } = await mountScreen()
    await w.find('textarea').setValue('Cũ, thêm: hay quên lịch')
    w.findComponent({ name: 'AddPetPopup' }).vm.$emit('created', { id: 'p3', name: 'Na' })
    await flushPromises()
    expect(provider.getProviderCustomerById).toHaveBeenCalledTimes(2)
    expect((w.find('textarea').element as HTMLTextAreaElement).value).toBe('Cũ, thêm: hay quên lịch')
    expect(button('Lưu ghi chú')).toBeTruthy()
  })

  it('keeps "Thêm thú cưng" for an unclaimed customer without pets', async () => {
    provider.getProviderCustomerById!.mockResolvedValueOnce({ ...hoa, status: 'UNCLAIMED', pets: undefined })
    const first = await mountScreen()
    expect(first.w.text()).toContain('Không tìm thấy thông tin thú cưng nào cho khách hàng này.')
    expect(button('Thêm thú cưng')).toBeTruthy()
    expect(button('Tạo mã QR nhận hồ sơ')).toBeTruthy()
    expect(provider.getPetMedicalRecordHistory).not.toHaveBeenCalled()
  })

  const failure = (status: number) => new ApiError({ method: 'GET', url: '/api/v1/provider/customers/c1', status, statusText: '' })

  it.each([
    ['a 404', () => Promise.reject(failure(404))],
    ['an empty answer', () => Promise.resolve(null as unknown as Customer)],
  ])('says the customer does not exist only for %s', async (_, answer) => {
    provider.getProviderCustomerById!.mockImplementationOnce(answer)
    const { w } = await mountScreen()
    expect(w.text()).toContain('Không tìm thấy khách hàng này')
    expect(button('Thử lại')).toBeUndefined()
  })

  it('shows a failed customer load as a failure and shows the customer after "Thử lại"', async () => {
    provider.getProviderCustomerById!.mockRejectedValueOnce(failure(500))
    const { w } = await mountScreen()
    expect(w.text()).toContain('Không thể tải thông tin khách hàng')
    expect(w.text()).not.toContain('Không tìm thấy khách hàng này')
    expect(provider.getPetMedicalRecordHistory).not.toHaveBeenCalled()
    button('Thử lại')!.click()
    await flushPromises()
    expect(w.find('[data-testid="customer-name"]').text()).toBe('Lê Hoa')
    expect(provider.getPetMedicalRecordHistory).toHaveBeenCalledWith('p1', { page: 0, size: 10 })
  })
})

describe('CustomerDetailScreen booking', () => {
  it('books the selected pet with customer and pet locked, then reloads both histories', async () => {
    await mountScreen()
    button('Lịch sử dịch vụ')!.click()
    await flushPromises()
    button('Thêm lịch hẹn')!.click()
    await flushPromises()

    const dialog = document.querySelector('[role="dialog"]')!
    const triggers = [...dialog.querySelectorAll<HTMLButtonElement>('[aria-haspopup="listbox"]')]
    expect(triggers.slice(0, 2).map((t) => [t.textContent?.trim(), t.disabled])).toEqual([['Lê Hoa', true], ['Bông', true]])
    triggers[2]!.click()
    await flushPromises()
    ;[...document.querySelectorAll<HTMLElement>('[role="option"]')].find((o) => o.textContent?.includes('Khám (150.000đ)'))!.click()
    await flushPromises()
    const before = provider.getPetServiceHistory!.mock.calls.length
    button('Lưu lịch hẹn')!.click()
    await flushPromises()

    expect(createManualAppointment).toHaveBeenCalledTimes(1)
    const body = createManualAppointment.mock.calls[0]![0]
    expect(body).toMatchObject({ customerId: 'c1', petId: 'p1', serviceIds: ['ps1'], providerNote: '' })
    expect(body.requestedAt).toBe(body.confirmedAt)
    expect(provider.getPetServiceHistory!.mock.calls.length).toBe(before + 1)
    expect(provider.getPetMedicalRecordHistory).toHaveBeenCalledTimes(2)
  })
})
