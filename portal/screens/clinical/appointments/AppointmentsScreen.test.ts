import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { ApiError, setApi } from '@/core/api'
import { fakeApi, type GroupMocks } from '@/core/api/fakeApi'
import type { Appointment } from '@/core/api/types'
import { SnackbarService } from '@/core/services/snackbar'
import AppointmentsScreen from './AppointmentsScreen.vue'

let wrapper: VueWrapper | undefined
let appointment: GroupMocks<'appointment'>

const at = (iso: string, extra: Partial<Appointment>): Appointment => ({ id: extra.id ?? iso, status: 'PENDING', requestedAt: iso, ...extra })
const items: Appointment[] = [
  at('2026-03-10T01:00:00Z', { id: 'early', pet: { id: 'p1', name: 'Mực' }, status: 'PENDING' }),
  at('2026-03-10T02:00:00Z', { id: 'noshow', pet: { id: 'p2', name: 'Bông' }, status: 'NO_SHOW' }),
  at('2026-03-09T01:00:00Z', { id: 'done', confirmedAt: '2026-03-11T01:00:00Z', status: 'COMPLETED', recordRequested: true, pet: { id: 'p3', name: 'Na' } }),
]

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date(2026, 2, 10, 15, 42))
  sessionStorage.clear()
  setActivePinia(createPinia())
  appointment = {
    getAppointments: vi.fn(async () => ({ items: structuredClone(items), totalElements: 3 })),
    declineAppointment: vi.fn(async () => undefined),
  }
  setApi(fakeApi({
    appointment,
    provider: {
      getProviderCustomers: async () => ({ items: [], totalElements: 0 }),
      getProviderServices: async () => [],
      getProviderProfile: async () => ({ id: 'prov', name: 'PK' }) as never,
    },
  }))
  vi.spyOn(SnackbarService, 'error')
  vi.spyOn(SnackbarService, 'success')
})

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  setApi(undefined)
  vi.useRealTimers()
  vi.restoreAllMocks()
})

async function mountScreen() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/appointments', component: AppointmentsScreen }, { path: '/:rest(.*)*', component: { template: '<div />' } }],
  })
  await router.push('/appointments')
  wrapper = mount(AppointmentsScreen, { attachTo: document.body, global: { plugins: [router] } })
  await flushPromises()
  return wrapper
}

const rows = () => [...document.querySelectorAll('[data-tour="appt-list"] tbody tr')] as HTMLElement[]
const buttonsOf = (row: HTMLElement) => [...row.querySelectorAll('button[aria-label]')].map((b) => b.getAttribute('aria-label'))
const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)

describe('AppointmentsScreen list', () => {
  it('asks for the coming week and shows the page newest first with the actions each status allows', async () => {
    await mountScreen()
    expect(appointment.getAppointments).toHaveBeenCalledWith({
      dateFrom: new Date(2026, 2, 10).toISOString(),
      dateTo: new Date(2026, 2, 17, 23, 59, 59, 999).toISOString(),
      page: 0,
      size: 10,
    })
    const [first, second, third] = rows()
    expect(first!.textContent).toContain('Na')
    expect(first!.textContent).toContain('11/03/2026')
    expect(first!.textContent).toContain('Chờ tạo hồ sơ')
    expect(buttonsOf(first!)).toEqual(['Chi tiết', 'Sửa', 'Khách yêu cầu — tạo hồ sơ'])
    expect(second!.textContent).toContain('Không đến')
    expect(buttonsOf(second!)).toEqual(['Chi tiết', 'Sửa'])
    expect(buttonsOf(third!)).toEqual(['Chi tiết', 'Sửa', 'Xác nhận', 'Từ chối'])
    expect(third!.textContent).toContain('Khám tổng quát')
  })

  it('declines with an empty reason as an empty text, and keeps the popup and its text when the service refuses', async () => {
    await mountScreen()
    ;(rows()[2]!.querySelector('button[aria-label="Từ chối"]') as HTMLButtonElement).click()
    await flushPromises()
    button('Từ chối')!.click()
    await flushPromises()
    expect(appointment.declineAppointment).toHaveBeenCalledWith('early', '')
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã từ chối lịch hẹn của bé Mực')
    expect(appointment.getAppointments).toHaveBeenCalledTimes(2)

    appointment.declineAppointment!.mockRejectedValueOnce(new ApiError({ method: 'PATCH', url: '/api/v1/appointments/early/decline', status: 409, data: { message: 'Lịch hẹn đã bị huỷ.' } }))
    ;(rows()[2]!.querySelector('button[aria-label="Từ chối"]') as HTMLButtonElement).click()
    await flushPromises()
    const text = document.querySelector('[role="dialog"] textarea') as HTMLTextAreaElement
    text.value = '  Kín lịch  '
    text.dispatchEvent(new Event('input'))
    button('Từ chối')!.click()
    await flushPromises()
    expect(appointment.declineAppointment).toHaveBeenLastCalledWith('early', 'Kín lịch')
    expect(SnackbarService.error).toHaveBeenCalledWith('Lịch hẹn đã bị huỷ.')
    expect((document.querySelector('[role="dialog"] textarea') as HTMLTextAreaElement).value).toBe('  Kín lịch  ')
  })

  it('keeps the last rows under a failed reload and says so', async () => {
    await mountScreen()
    appointment.getAppointments!.mockRejectedValueOnce(new Error('down'))
    ;(rows()[2]!.querySelector('button[aria-label="Từ chối"]') as HTMLButtonElement).click()
    await flushPromises()
    button('Từ chối')!.click()
    await flushPromises()
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải danh sách lịch hẹn')
    expect(document.querySelector('[data-testid="load-failed"]')).not.toBeNull()
    expect(rows()).toHaveLength(3)
  })
})
