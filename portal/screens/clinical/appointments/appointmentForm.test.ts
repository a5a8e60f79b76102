import { describe, expect, it } from 'vitest'
import type { Service, WorkingHours } from '@/core/api/types'
import { adjustmentAmount, adjustmentFrom, checkTime, editStart, chosenMoment, reasonRequired, serviceOptions, type Adjustment, type EditChange } from './appointmentForm'

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min)

// Monday 16 March 2026; Sunday closed; Saturday without lunch.
const week: WorkingHours = [
  ...[1, 2, 3, 4, 5].map((dayOfWeek) => ({ dayOfWeek, isClosed: false, openTime: '08:00:00', closeTime: '17:00:00', lunchStart: '12:00:00', lunchEnd: '13:00:00' })),
  { dayOfWeek: 6, isClosed: false, openTime: '08:00', closeTime: '12:00', lunchStart: null, lunchEnd: null },
  { dayOfWeek: 7, isClosed: true, openTime: null, closeTime: null, lunchStart: null, lunchEnd: null },
]
const now = new Date(2026, 2, 16, 10, 0, 42)

describe('booking time check', () => {
  it.each([
    ['earlier today', local(2026, 3, 16, 9, 30), week, { time: 'Giờ hẹn đã qua, vui lòng chọn giờ khác' }],
    ['the minute under way', local(2026, 3, 16, 10, 0), week, {}],
    ['the minute the walk-in form opened, 4 minutes ago', local(2026, 3, 16, 9, 56), week, {}],
    ['past the few minutes a form takes', local(2026, 3, 16, 9, 55), week, { time: 'Giờ hẹn đã qua, vui lòng chọn giờ khác' }],
    ['a day before today', local(2026, 3, 15, 9, 30), week, { date: 'Ngày hẹn không được là ngày trong quá khứ', time: 'Phòng khám đóng cửa vào Chủ Nhật, vui lòng chọn ngày khác' }],
    ['lunch 12:30', local(2026, 3, 17, 12, 30), week, { time: 'Phòng khám nghỉ trưa từ 12:00 đến 13:00, vui lòng chọn giờ khác' }],
    ['lunch starts at 12:00', local(2026, 3, 17, 12, 0), week, { time: 'Phòng khám nghỉ trưa từ 12:00 đến 13:00, vui lòng chọn giờ khác' }],
    ['13:00 after lunch', local(2026, 3, 17, 13, 0), week, {}],
    ['after closing 17:30', local(2026, 3, 17, 17, 30), week, { time: 'Vui lòng chọn giờ trong khung giờ làm việc của phòng khám (08:00 - 17:00)' }],
    ['closing time 17:00', local(2026, 3, 17, 17, 0), week, {}],
    ['before opening on a day without lunch', local(2026, 3, 21, 7, 30), week, { time: 'Vui lòng chọn giờ trong khung giờ làm việc của phòng khám (08:00 - 12:00)' }],
    ['a closed Sunday', local(2026, 3, 22, 9, 0), week, { time: 'Phòng khám đóng cửa vào Chủ Nhật, vui lòng chọn ngày khác' }],
    ['any future time without a schedule', local(2026, 3, 22, 23, 0), [], {}],
  ])('%s', (_, moment, schedule, expected) => {
    expect(checkTime(moment, schedule, now)).toEqual(expected)
  })

  it('keeps an edited appointment at its unchanged past time, but refuses moving it into the past or out of hours', () => {
    const booked = local(2026, 3, 2, 9, 0)
    expect(checkTime(local(2026, 3, 2, 9, 0), week, now, booked)).toEqual({})
    expect(checkTime(local(2026, 3, 3, 9, 0), week, now, booked)).toEqual({ date: 'Ngày hẹn không được là ngày trong quá khứ' })
    expect(checkTime(local(2026, 3, 17, 12, 15), week, now, booked).time).toMatch(/nghỉ trưa/)
  })

  it('reads the time field with missing parts as 0', () => {
    expect(chosenMoment(local(2026, 3, 17, 22, 59), '14:30')).toEqual(local(2026, 3, 17, 14, 30))
    expect(chosenMoment(local(2026, 3, 17, 22, 59), '')).toEqual(local(2026, 3, 17, 0, 0))
  })
})

const svc = (id: string, price: number | null, extra: Partial<Service> = {}): Service =>
  ({ serviceId: `t-${id}`, providerServiceId: id, name: `DV ${id}`, category: 'CHECKUP', configured: true, custom: false, price, isActive: true, ...extra })
const catalogue = [svc('a', 150_000), svc('b', 100_000), svc('c', null)]

describe('price adjustment', () => {
  it.each<[string, Adjustment, string[], number]>([
    ['no adjustment', { kind: 'NONE', mode: 'AMOUNT', value: '50000' }, ['a'], 0],
    ['fixed surcharge', { kind: 'SURCHARGE', mode: 'AMOUNT', value: '50.000' }, ['a'], 50_000],
    ['fixed discount', { kind: 'DISCOUNT', mode: 'AMOUNT', value: '20000' }, ['a'], -20_000],
    ['10 % discount of 250.000đ', { kind: 'DISCOUNT', mode: 'PERCENT', value: '10' }, ['a', 'b'], -25_000],
    ['12,5 % surcharge rounds', { kind: 'SURCHARGE', mode: 'PERCENT', value: '12,5' }, ['b', 'c'], 12_500],
    ['percent of a service not in the list counts 0', { kind: 'SURCHARGE', mode: 'PERCENT', value: '10' }, ['gone'], 0],
    ['empty value', { kind: 'SURCHARGE', mode: 'AMOUNT', value: '' }, ['a'], 0],
    ['zero', { kind: 'DISCOUNT', mode: 'PERCENT', value: '0' }, ['a'], 0],
    ['not a number', { kind: 'DISCOUNT', mode: 'PERCENT', value: 'abc' }, ['a'], 0],
  ])('%s', (_, adjustment, ids, expected) => {
    expect(adjustmentAmount(adjustment, ids, catalogue)).toBe(expected)
  })

  it('reads a stored amount back as kind and fixed value', () => {
    expect(adjustmentFrom(50_000)).toEqual({ kind: 'SURCHARGE', mode: 'AMOUNT', value: '50000' })
    expect(adjustmentFrom(-25_000)).toEqual({ kind: 'DISCOUNT', mode: 'AMOUNT', value: '25000' })
    expect(adjustmentFrom(null)).toEqual({ kind: 'NONE', mode: 'AMOUNT', value: '' })
  })
})

describe('reason required', () => {
  const base: EditChange = { isOwner: false, completed: false, servicesChanged: false, statusChanged: false, timeChanged: false, storedAdjustment: 0, amount: 0 }
  it.each<[string, Partial<EditChange>, boolean]>([
    ['nothing changed', {}, false],
    ['a new discount, anyone', { amount: -25_000 }, true],
    ['the same stored surcharge kept', { storedAdjustment: 50_000, amount: 50_000 }, false],
    ['surcharge removed on an open booking', { storedAdjustment: 50_000, amount: 0 }, false],
    ['owner removes a surcharge of a completed visit', { isOwner: true, completed: true, storedAdjustment: 50_000, amount: 0 }, true],
    ['owner changes services of a completed visit', { isOwner: true, completed: true, servicesChanged: true }, true],
    ['owner changes the status of a completed visit', { isOwner: true, completed: true, statusChanged: true }, true],
    ['owner moves a completed visit', { isOwner: true, completed: true, timeChanged: true }, true],
    ['owner changes only the note of a completed visit', { isOwner: true, completed: true }, false],
    ['staff moves an open booking', { timeChanged: true }, false],
    ['staff changes services of an open booking', { servicesChanged: true, statusChanged: true }, false],
  ])('%s', (_, change, expected) => {
    expect(reasonRequired({ ...base, ...change })).toBe(expected)
  })
})

it('offers configured, active services labelled with their price', () => {
  const options = serviceOptions([...catalogue, svc('off', 1, { isActive: false }), svc('raw', 1, { configured: false, providerServiceId: null })])
  expect(options).toEqual([
    { label: 'DV a (150.000đ)', value: 'a' },
    { label: 'DV b (100.000đ)', value: 'b' },
    { label: 'DV c (0đ)', value: 'c' },
  ])
})

describe('edit start', () => {
  it('keeps only the configured services of a booking, so a save never sends a service without an id', () => {
    const start = editStart({
      id: 'a1', status: 'CONFIRMED', requestedAt: '2026-03-17T02:00:00Z',
      services: [{ id: 's1', name: 'Tiêm phòng' }, { id: null, name: 'Cắt móng (từ ứng dụng)' }],
    } as Parameters<typeof editStart>[0])
    expect(start.serviceIds).toEqual(['s1'])
  })
})
