import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { setApi } from '@/core/api'
import { fakeApi, type FakeOperations } from '@/core/api/fakeApi'
import type { Appointment, AppointmentQuery } from '@/core/api/types'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore } from '@/core/session'
import DashboardScreen from './DashboardScreen.vue'

let wrapper: VueWrapper | undefined

const todayAt = (h: number) => { const d = new Date(); d.setHours(h, 0, 0, 0); return d.toISOString() }
const booked = (id: string, names: string[], extra: Partial<Appointment> = {}): Appointment => ({
  id, status: 'CONFIRMED', requestedAt: todayAt(9), services: names.map((name, i) => ({ id: `${id}${i}`, name })),
  pet: { id: `p${id}`, name: `Bé ${id}`, species: 'DOG' }, customer: { id: 'c', fullName: 'Chị Lan' }, ...extra,
})
const week = [booked('1', ['Tiêm phòng', 'Tắm']), booked('2', ['Tiêm phòng'], { aiRiskLevel: 'RED', requestedAt: todayAt(8) })]

/** Answers by the query: today's list, the pending count, the week, or another range. */
function appointments(answers: { today?: () => Promise<unknown>; pending?: () => Promise<unknown>; week?: () => Promise<unknown>; other?: (q: AppointmentQuery) => Promise<unknown> } = {}) {
  return vi.fn((query: AppointmentQuery = {}) => {
    if (query.status === 'PENDING') return (answers.pending ?? (() => Promise.resolve({ items: [], totalElements: 4 })))()
    if (query.size === 50) return (answers.today ?? (() => Promise.resolve({ items: week, totalElements: 12 })))()
    if (query.size === 200) return (answers.week ?? (() => Promise.resolve({ items: week, totalElements: 2 })))()
    return (answers.other ?? (() => Promise.resolve({ items: [], totalElements: 0 })))(query)
  }) as never
}

const weekTop = [{ name: 'Tiêm phòng', category: 'VACCINE', count: 2, share: 67 }, { name: 'Tắm', category: 'GROOMING', count: 1, share: 33 }]
const onlyService = (name: string) => ({ items: [{ name, category: 'CHECKUP', count: 1, share: 100 }] })

/** The service's ranking by the query: the seven days, or another range. */
function topServices(other: (q: AppointmentQuery) => Promise<unknown> = () => Promise.resolve({ items: [] })) {
  return vi.fn((query: AppointmentQuery = {}) => (query.size === 200 ? Promise.resolve({ items: weekTop }) : other(query))) as never
}

async function mountScreen(operations: FakeOperations) {
  setApi(fakeApi({
    reminder: { getSummary: () => Promise.resolve({ total: 9, dueSoon: 2, overdue: 3, doneThisWeek: 0, overdueDeltaPercent: -20, byType: [], byChannel: [] }) },
    chat: { getConversations: () => Promise.resolve([{ customerId: 'c', lastMessage: '', unreadCount: 2 }, { customerId: 'd', lastMessage: '', unreadCount: 3 }]) },
    ...operations,
    appointment: { getTopServices: topServices(), ...operations.appointment },
    provider: { getProviderCustomers: () => Promise.resolve({ items: [] }), ...operations.provider },
  }))
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:rest(.*)*', component: { template: '<div />' } }] })
  await router.push('/')
  wrapper = mount(DashboardScreen, { attachTo: document.body, global: { plugins: [router] } })
  await flushPromises()
  return { w: wrapper, router }
}

const stat = (w: VueWrapper, label: string) => w.get(`[data-testid="stat-${label}"]`).text()

beforeEach(() => {
  setActivePinia(createPinia())
  useSessionStore().setUser({ fullName: 'Lan', email: 'lan@demo.test' })
  vi.spyOn(SnackbarService, 'error')
})

afterEach(() => {
  wrapper?.unmount()
  setApi(undefined)
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

// The whole screen mounts at once; a loaded machine needs more than the default deadline.
describe('DashboardScreen', { timeout: 20_000 }, () => {
  it('fills every block from its own source', async () => {
    const { w } = await mountScreen({ appointment: { getAppointments: appointments() } })
    expect(stat(w, 'Lịch hẹn hôm nay')).toContain('12')
    expect(stat(w, 'Chờ xác nhận')).toContain('4')
    expect(stat(w, 'Ca rủi ro cao hôm nay')).toContain('1')
    expect(stat(w, 'Nhắc quá hạn')).toMatch(/3\s*↓ 20%\s*so với tuần trước/)
    expect(w.findAll('[data-testid="today-row"]').map((r) => r.attributes('href'))).toEqual(['/appointments/2', '/appointments/1'])
    expect(w.get('[data-testid="action-card"]').text()).toContain('4 lịch hẹn chưa xác nhận')
    expect(w.get('[data-testid="action-card"]').text()).toContain('AI cảnh báo rủi ro cao · 08:00 · Chị Lan')
    expect(w.get('[data-testid="action-card"]').text()).toContain('3 nhắc lịch quá hạn')
    expect(w.get('[data-testid="notices-card"]').text()).toContain('2 nhắc lịch sắp đến hạn')
    expect(w.get('[data-testid="notices-card"]').text()).toContain('5 tin nhắn chưa đọc')
    expect(w.findAll('[data-testid="service-rank"]').map((r) => r.findAll('span').map((s) => s.text()))).toEqual([
      ['Tiêm phòng', '2 lượt', '67%'], ['Tắm', '1 lượt', '33%'],
    ])
    expect(w.get('[data-testid="pets-card"]').text()).toContain('Không có thú cưng cần chú ý')
    expect(SnackbarService.error).not.toHaveBeenCalled()
  })

  it('without reminder figures or conversations shows 0 overdue and no reminder items; the rest loads', async () => {
    const { w } = await mountScreen({
      appointment: { getAppointments: appointments() },
      reminder: { getSummary: () => Promise.reject(new Error('404')) },
      chat: { getConversations: () => Promise.reject(new Error('404')) },
    })
    expect(stat(w, 'Nhắc quá hạn')).toContain('0')
    expect(stat(w, 'Nhắc quá hạn')).not.toContain('%')
    expect(w.get('[data-testid="action-card"]').text()).not.toContain('quá hạn')
    expect(w.get('[data-testid="notices-card"]').text()).toContain('Không có việc cần chú ý')
    expect(w.findAll('[data-testid="today-row"]')).toHaveLength(2)
    expect(SnackbarService.error).not.toHaveBeenCalled()
  })

  it('a failed appointment request shows the toast and its blocks retry; the pets card fails alone', async () => {
    let weekFails = true
    const getAppointments = appointments({ week: () => (weekFails ? Promise.reject(new Error('500')) : Promise.resolve({ items: week })) })
    const { w } = await mountScreen({
      appointment: { getAppointments },
      provider: { getProviderCustomers: () => Promise.reject(new Error('500')) },
    })
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải dữ liệu tổng quan')
    expect(SnackbarService.error).toHaveBeenCalledTimes(1)
    expect(w.findAll('[data-testid="today-row"]')).toHaveLength(2)
    expect(w.find('[data-testid="chart-card"] [data-testid="load-failed"]').exists()).toBe(true)
    expect(w.find('[data-testid="pets-card"] [data-testid="load-failed"]').exists()).toBe(true)

    weekFails = false
    await w.get('[data-testid="chart-card"] button').trigger('click')
    await flushPromises()
    expect(w.findAll('[data-testid="chart-column"]')).toHaveLength(7)
    expect(w.findAll('[data-testid="service-rank"]')).toHaveLength(2)
  })

  it('ranks another range on demand; "7 ngày" again asks nothing, and a failed range keeps the ranking', async () => {
    let thirtyFails = false
    const getTopServices = topServices((q) => (q.size === 500 && thirtyFails ? Promise.reject(new Error('500')) : Promise.resolve(onlyService(q.size === 100 ? 'Khám' : 'Lưu trú'))))
    const { w } = await mountScreen({ appointment: { getAppointments: appointments(), getTopServices } })
    const calls = () => vi.mocked(getTopServices as (q: AppointmentQuery) => unknown).mock.calls.length
    const range = (label: string) => w.findAll('[data-testid="services-card"] button').find((b) => b.text() === label)!
    const names = () => w.findAll('[data-testid="service-rank"] span.truncate').map((s) => s.text())
    const before = calls()

    await range('7 ngày').trigger('click')
    expect(calls()).toBe(before)
    await range('Hôm nay').trigger('click')
    await flushPromises()
    expect(names()).toEqual(['Khám'])
    const today = vi.mocked(getTopServices as (q: AppointmentQuery) => unknown).mock.calls.at(-1)![0] as AppointmentQuery
    expect(new Date(today.dateFrom!).getHours()).toBe(0)
    expect(today.size).toBe(100)

    thirtyFails = true
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await range('30 ngày').trigger('click')
    await flushPromises()
    expect(names()).toEqual(['Khám'])
    expect(range('Hôm nay').attributes('aria-pressed')).toBe('true')

    await range('7 ngày').trigger('click')
    await flushPromises()
    expect(names()).toEqual(['Tiêm phòng', 'Tắm'])
    expect(calls()).toBe(before + 2)
  })
})
