import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { FakeOperations } from '@/core/api/fakeApi'
import type { Appointment, AppointmentQuery, Page, RankedService } from '@/core/api/types'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore } from '@/core/session'
import { mountScreen as mountWith, useScreenHarness } from '@/core/testing/screenHarness'
import DashboardScreen from './DashboardScreen.vue'

useScreenHarness()

const todayAt = (h: number) => { const d = new Date(); d.setHours(h, 0, 0, 0); return d.toISOString() }
const booked = (id: string, names: string[], extra: Partial<Appointment> = {}): Appointment => ({
  id, status: 'CONFIRMED', requestedAt: todayAt(9), services: names.map((name, i) => ({ id: `${id}${i}`, name })),
  pet: { id: `p${id}`, name: `Bé ${id}`, species: 'DOG' }, customer: { id: 'c', fullName: 'Chị Lan' }, ...extra,
})
const week = [booked('1', ['Tiêm phòng', 'Tắm']), booked('2', ['Tiêm phòng'], { aiRiskLevel: 'RED', requestedAt: todayAt(8) })]

type Answer<T> = () => Promise<T>

/** Answers by the query: today's list, the pending count, the week, or another range. */
function appointments(answers: { today?: Answer<Page<Appointment>>; pending?: Answer<Page<Appointment>>; week?: Answer<Page<Appointment>> } = {}) {
  return vi.fn((query: AppointmentQuery = {}) => {
    if (query.status === 'PENDING') return (answers.pending ?? (() => Promise.resolve({ items: [], totalElements: 4 })))()
    if (query.size === 50) return (answers.today ?? (() => Promise.resolve({ items: week, totalElements: 12 })))()
    if (query.size === 200) return (answers.week ?? (() => Promise.resolve({ items: week, totalElements: 2 })))()
    return Promise.resolve({ items: [], totalElements: 0 })
  })
}

const weekTop = [{ name: 'Tiêm phòng', category: 'VACCINE', count: 2, share: 67 }, { name: 'Tắm', category: 'GROOMING', count: 1, share: 33 }]
const onlyService = (name: string) => ({ items: [{ name, category: 'CHECKUP', count: 1, share: 100 }] })

/** The service's ranking by the query: the seven days, or another range. */
function topServices(other: (q: AppointmentQuery) => Promise<{ items: RankedService[] }> = () => Promise.resolve({ items: [] })) {
  return vi.fn((query: AppointmentQuery = {}) => (query.size === 200 ? Promise.resolve({ items: weekTop }) : other(query)))
}

async function mountScreen(operations: FakeOperations) {
  const { wrapper } = await mountWith(DashboardScreen, { api: {
    reminder: { getSummary: () => Promise.resolve({ total: 9, dueSoon: 2, overdue: 3, doneThisWeek: 0, overdueDeltaPercent: -20, byType: [], byChannel: [] }) },
    chat: { getConversations: () => Promise.resolve([{ customerId: 'c', lastMessage: '', unreadCount: 2 }, { customerId: 'd', lastMessage: '', unreadCount: 3 }]) },
    ...operations,
    appointment: { getTopServices: topServices(), ...operations.appointment },
    provider: { getProviderCustomers: () => Promise.resolve({ items: [] }), ...operations.provider },
  }, route: { path: '/', others: ['/appointments', '/appointments/:id', '/reminders', '/messages', '/customers', '/customers/:id'] } })
  return { w: wrapper }
}

const stat = (w: VueWrapper, label: string) => w.get(`[data-testid="stat-${label}"]`).text()

const failed = (w: VueWrapper, testId: string) => w.find(`[data-testid="${testId}"] [data-testid="load-failed"]`).exists()
const cards = ['stat-Lịch hẹn hôm nay', 'stat-Chờ xác nhận', 'stat-Ca rủi ro cao hôm nay', 'stat-Nhắc quá hạn', 'today-card', 'action-card', 'chart-card', 'services-card', 'notices-card', 'pets-card']

beforeEach(() => {
  useSessionStore().setUser({ fullName: 'Lan', email: 'lan@demo.test' })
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

  const offline = () => Promise.reject(new Error('offline'))
  it.each<[string, FakeOperations, string[]]>([
    ['reminder figures', { reminder: { getSummary: offline } }, ['stat-Nhắc quá hạn', 'action-card', 'notices-card']],
    ['conversations', { chat: { getConversations: offline } }, ['notices-card']],
    ["today's bookings", { appointment: { getAppointments: appointments({ today: offline }) } }, ['stat-Lịch hẹn hôm nay', 'stat-Ca rủi ro cao hôm nay', 'today-card', 'action-card']],
    ['the pending count', { appointment: { getAppointments: appointments({ pending: offline }) } }, ['stat-Chờ xác nhận', 'action-card']],
    ['the ranking', { appointment: { getAppointments: appointments(), getTopServices: () => offline() } }, ['services-card']],
  ])('without %s, exactly the cards fed by them show "Thử lại", never a 0 or "nothing"', async (_, operations, expected) => {
    const { w } = await mountScreen({ appointment: { getAppointments: appointments() }, ...operations })
    expect(cards.filter((card) => failed(w, card))).toEqual(expected)
    for (const card of expected) {
      expect(w.get(`[data-testid="${card}"]`).text()).toContain('Thử lại')
      expect(w.get(`[data-testid="${card}"]`).text()).not.toMatch(/\b0\b|Không có/)
    }
  })

  it('a failed reminder figure comes back on "Thử lại" with its trend', async () => {
    const getSummary = vi.fn()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValue({ total: 9, dueSoon: 2, overdue: 3, doneThisWeek: 0, overdueDeltaPercent: 10, byType: [], byChannel: [] })
    const { w } = await mountScreen({ appointment: { getAppointments: appointments() }, reminder: { getSummary } })
    await w.get('[data-testid="stat-Nhắc quá hạn"] button').trigger('click')
    await flushPromises()
    expect(stat(w, 'Nhắc quá hạn')).toMatch(/3\s*↑ 10%\s*so với tuần trước/)
    expect(w.get('[data-testid="action-card"]').text()).toContain('3 nhắc lịch quá hạn')
    expect(w.get('[data-testid="notices-card"]').text()).toContain('2 nhắc lịch sắp đến hạn')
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

  it('ranks another range on demand; "7 ngày" again asks nothing, and a failed range says so and retries', async () => {
    let thirtyFails = false
    const getTopServices = topServices((q) => (q.size === 500 && thirtyFails ? Promise.reject(new Error('500')) : Promise.resolve(onlyService(q.size === 100 ? 'Khám' : 'Lưu trú'))))
    const { w } = await mountScreen({ appointment: { getAppointments: appointments(), getTopServices } })
    const calls = () => getTopServices.mock.calls.length
    const range = (label: string) => w.findAll('[data-testid="services-card"] button').find((b) => b.text() === label)!
    const names = () => w.findAll('[data-testid="service-rank"] span.truncate').map((s) => s.text())
    const before = calls()

    await range('7 ngày').trigger('click')
    expect(calls()).toBe(before)
    await range('Hôm nay').trigger('click')
    await flushPromises()
    expect(names()).toEqual(['Khám'])
    const today = getTopServices.mock.calls.at(-1)![0]!
    expect(new Date(today.dateFrom!).getHours()).toBe(0)
    expect(today.size).toBe(100)

    thirtyFails = true
    await range('30 ngày').trigger('click')
    await flushPromises()
    expect(names()).toEqual([])
    expect(failed(w, 'services-card')).toBe(true)
    expect(range('30 ngày').attributes('aria-pressed')).toBe('true')
    thirtyFails = false
    await range('Thử lại').trigger('click')
    await flushPromises()
    expect(names()).toEqual(['Lưu trú'])

    await range('7 ngày').trigger('click')
    await flushPromises()
    expect(names()).toEqual(['Tiêm phòng', 'Tắm'])
    expect(calls()).toBe(before + 3)
  })
})
