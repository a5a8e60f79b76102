import { describe, expect, it } from 'vitest'
import {
  donutGradient, dueDateToSend, emptyForm, formErrors, formFromSuggestion, reminderQuery, sendState, toggleChannel, trendOf,
  type ReminderFilters,
} from './reminderRules'

const now = new Date(2026, 4, 20, 15, 0)
const hoursAgo = (h: number) => new Date(now.getTime() - h * 3600_000).toISOString()

describe('sendState', () => {
  const inHours = (h: number) => new Date(now.getTime() + h * 3600_000).toISOString()
  it.each([
    ['sendable, never sent', { canSend: true, sendBlockedReason: null, nextSendAt: null }, false, '', 'Gửi nhắc lịch'],
    ['within the cooldown', { canSend: false, sendBlockedReason: 'Chờ thêm 1 giờ để gửi lại', nextSendAt: inHours(0.8), sentNotificationAt: hoursAgo(23.2) }, true, 'Chờ thêm 1 giờ để gửi lại', 'Gửi lại nhắc lịch'],
    ['the cooldown ended since the answer', { canSend: false, sendBlockedReason: 'Chờ thêm 1 giờ để gửi lại', nextSendAt: hoursAgo(0.1), sentNotificationAt: hoursAgo(24.1) }, false, '', 'Gửi lại nhắc lịch'],
    ['approved', { canSend: false, sendBlockedReason: 'Chủ nuôi đã duyệt — không cần gửi lại', nextSendAt: null, sentNotificationAt: hoursAgo(500) }, true, 'Chủ nuôi đã duyệt — không cần gửi lại', 'Gửi lại nhắc lịch'],
    ['refused without a reason', { canSend: false, sendBlockedReason: null, nextSendAt: null }, true, '', 'Gửi nhắc lịch'],
  ])('%s', (_, reminder, disabled, reason, tooltip) => {
    expect(sendState(reminder, now)).toEqual({ disabled, reason, tooltip })
  })
})

describe('reminderQuery', () => {
  const base: ReminderFilters = { page: 3, pageSize: 20, typeFilter: '', statusFilter: '', dateRange: [null, null], searchQuery: '  ' }
  it('leaves out what is not chosen and counts pages from 0', () => {
    expect(reminderQuery(base)).toEqual({ page: 2, size: 20 })
  })
  it('sends a range as its first day 00:00 and last day 23:59:59.999 local, either end alone', () => {
    const from = new Date(2026, 4, 1)
    const to = new Date(2026, 4, 3)
    expect(reminderQuery({ ...base, dateRange: [from, to], typeFilter: 'VACCINE', statusFilter: 'DONE', searchQuery: ' Mít ' })).toEqual({
      page: 2, size: 20, type: 'VACCINE', status: 'DONE', search: 'Mít',
      dateFrom: new Date(2026, 4, 1, 0, 0, 0, 0).toISOString(), dateTo: new Date(2026, 4, 3, 23, 59, 59, 999).toISOString(),
    })
    expect(reminderQuery({ ...base, dateRange: [from, null] })).toEqual({ page: 2, size: 20, dateFrom: from.toISOString() })
  })
})

describe('dueDateToSend', () => {
  it('puts a calendar day at 09:00 local and keeps any other time', () => {
    expect(dueDateToSend(new Date(2026, 5, 1))).toBe(new Date(2026, 5, 1, 9, 0).toISOString())
    expect(dueDateToSend(new Date(2026, 5, 1, 14, 30))).toBe(new Date(2026, 5, 1, 14, 30).toISOString())
  })
})

describe('toggleChannel', () => {
  it('adds at the end and removes again', () => {
    expect(toggleChannel(toggleChannel(['PUSH'], 'ZALO'), 'EMAIL')).toEqual(['PUSH', 'ZALO', 'EMAIL'])
    expect(toggleChannel(toggleChannel(['PUSH'], 'ZALO'), 'ZALO')).toEqual(['PUSH'])
  })
})

describe('formErrors', () => {
  const good = { ...emptyForm(), petId: 'p1', title: 'Tiêm dại', dueDate: new Date(2026, 4, 20) }
  it.each([
    ['a good form', good, true, {}],
    ['no pet when creating', { ...good, petId: '' }, true, { petId: 'Vui lòng chọn thú cưng' }],
    ['no pet when editing', { ...good, petId: '' }, false, {}],
    ['blank content', { ...good, title: '   ' }, true, { title: 'Vui lòng nhập nội dung nhắc' }],
    ['no due date', { ...good, dueDate: null }, true, { dueDate: 'Vui lòng chọn ngày đến hạn' }],
    ['an overdue date left as it was', { ...good, dueDate: new Date(2026, 4, 19, 9) }, false, { dueDate: 'Ngày đến hạn không được trước ngày hiện tại' }],
  ])('%s', (_, form, withPet, errors) => {
    expect(formErrors(form, now, withPet)).toEqual(errors)
  })
})

describe('formFromSuggestion', () => {
  it('fills the pet, type, content, due date and a note of the last visit', () => {
    const form = formFromSuggestion({
      petId: 'p1', type: 'DEWORM', typeLabel: 'Tẩy giun', lastVisitDate: new Date(2026, 1, 7, 10).toISOString(), lastTitle: 'Tẩy giun định kỳ',
      suggestedDueDate: new Date(2026, 4, 8, 9).toISOString(), daysUntilDue: -12, overdue: true,
    })
    expect(form).toEqual({
      petId: 'p1', type: 'DEWORM', title: 'Tẩy giun (nhắc lại)', dueDate: new Date(2026, 4, 8, 9),
      note: 'Lần gần nhất: 07/02/2026 · Tẩy giun định kỳ', channels: ['PUSH'],
    })
  })
})

describe('figures', () => {
  it.each([
    [null, null], [0, null], [undefined, null],
    [-12.5, { trend: '12,5%', direction: 'down' }], [20, { trend: '20%', direction: 'up' }], [99.9, { trend: '99,9%', direction: 'up' }],
  ])('a delta of %s shows %j', (delta, trend) => {
    expect(trendOf(delta)).toEqual(trend)
  })

  it('draws slices in order and leaves the rest of the circle grey', () => {
    expect(donutGradient([{ percent: 40 }, { percent: 35 }])).toBe('conic-gradient(#4f46e5 0% 40%, #16a34a 40% 75%, #e2e8f0 75% 100%)')
    expect(donutGradient([{ percent: 60 }, { percent: 40 }])).not.toContain('#e2e8f0')
  })
})
