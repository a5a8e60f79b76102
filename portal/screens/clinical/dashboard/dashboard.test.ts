import { describe, expect, it } from 'vitest'
import type { Appointment, Customer } from '@/core/api/types'
import { actionItems, chartColumns, greeting, lastDaysQuery, petsToWatch, segmentHeight, todayRows } from './dashboard'

const at = (y: number, m: number, d: number, h = 9, min = 0) => new Date(y, m - 1, d, h, min).toISOString()
const appointment = (fields: Partial<Appointment>): Appointment => ({ id: 'a', status: 'CONFIRMED', requestedAt: at(2026, 3, 20), ...fields })

describe('greeting', () => {
  it.each([
    [10, 'Lan', 'Chào buổi sáng, Lan!'],
    [11, ' Lan ', 'Chào buổi trưa, Lan!'],
    [13, 'Lan', 'Chào buổi trưa, Lan!'],
    [14, 'Lan', 'Chào buổi chiều, Lan!'],
    [18, 'Lan', 'Chào buổi tối, Lan!'],
    [9, '  ', 'Chào buổi sáng, bạn!'],
    [9, undefined, 'Chào buổi sáng, bạn!'],
  ])('at %i h with %o: %s', (hour, name, text) => {
    expect(greeting(hour, name)).toBe(text)
  })
})

describe('requests', () => {
  it('spans whole local days ending today 23:59:59', () => {
    const query = lastDaysQuery(7, 200, new Date(2026, 2, 20, 15, 30))
    expect(new Date(query.dateFrom!)).toEqual(new Date(2026, 2, 14, 0, 0, 0))
    expect(new Date(query.dateTo!)).toEqual(new Date(2026, 2, 20, 23, 59, 59))
    expect(query.size).toBe(200)
  })
})

describe('seven-day chart', () => {
  it('draws 1 and 9 of a largest day of 10 as 10 px and 86 px; nothing is 0 px and a sliver at least 3 px', () => {
    expect([segmentHeight(1, 10), segmentHeight(9, 10), segmentHeight(0, 10), segmentHeight(1, 100)]).toEqual([10, 86, 0, 3])
  })

  it('counts each booking on the day it was requested, by status group, ignoring days outside the week', () => {
    const now = new Date(2026, 2, 20, 8, 0)
    const columns = chartColumns([
      // Requested yesterday, confirmed for today: yesterday's column.
      appointment({ requestedAt: at(2026, 3, 19, 22), confirmedAt: at(2026, 3, 20, 10), status: 'CONFIRMED' }),
      appointment({ requestedAt: at(2026, 3, 20, 7), status: 'COMPLETED' }),
      appointment({ requestedAt: at(2026, 3, 20, 7), status: 'DECLINED' }),
      appointment({ requestedAt: at(2026, 3, 20, 7), status: 'WHATEVER' }),
      appointment({ requestedAt: at(2026, 3, 14, 0, 0), status: 'PENDING' }),
      appointment({ requestedAt: at(2026, 3, 13, 23, 59), status: 'PENDING' }),
      appointment({ requestedAt: at(2026, 3, 21, 0, 1), status: 'PENDING' }),
    ], now)
    expect(columns.map((c) => `${c.weekday} ${c.date}`)).toEqual(['T7 14/03', 'CN 15/03', 'T2 16/03', 'T3 17/03', 'T4 18/03', 'T5 19/03', 'T6 20/03'])
    expect(columns.map((c) => c.total)).toEqual([1, 0, 0, 0, 0, 1, 3])
    // Groups: completed, pending, confirmed, cancelled/declined, no-show (and unknown statuses).
    expect(columns[5]!.counts).toEqual([0, 0, 1, 0, 0])
    expect(columns[6]!.counts).toEqual([1, 0, 0, 1, 1])
    expect(columns.map((c) => c.today)).toEqual([false, false, false, false, false, false, true])
  })
})

describe("today's list and what needs action", () => {
  it('sorts by appointment time and fills the gaps; red cases sit between pending and overdue items', () => {
    const rows = todayRows([
      appointment({ id: 'late', requestedAt: at(2026, 3, 20, 16), pet: { id: 'p', name: 'Mực', species: 'CAT' }, customer: { id: 'c', fullName: 'Lan' }, aiRiskLevel: 'RED', services: [{ id: 's', name: 'Tiêm' }, { id: 't', name: 'Tắm' }] }),
      appointment({ id: 'early', requestedAt: at(2026, 3, 20, 7), confirmedAt: at(2026, 3, 20, 8, 5), pet: { id: 'q', name: '', species: '' } }),
    ])
    expect(rows.map((r) => [r.id, r.time, r.petName, r.species, r.ownerName, r.services, r.red])).toEqual([
      ['early', '08:05', '—', 'Khác', '—', '—', false],
      ['late', '16:00', 'Mực', 'Mèo', 'Lan', 'Tiêm, Tắm', true],
    ])
    expect(actionItems(3, rows, 2).map((i) => [i.title, i.detail, i.to])).toEqual([
      ['3 lịch hẹn chưa xác nhận', 'Vui lòng xác nhận để tránh khách huỷ', '/appointments?status=PENDING'],
      ['Mực (Mèo)', 'AI cảnh báo rủi ro cao · 16:00 · Lan', '/appointments/late'],
      ['2 nhắc lịch quá hạn', 'Cần liên hệ khách hàng sớm', '/reminders'],
    ])
    expect(actionItems(0, [], 0)).toEqual([])
  })
})

describe('pets to watch', () => {
  it('shows six at most, at-risk pets first', () => {
    const customer = (id: string, states: string[]): Customer => ({
      id, fullName: `Chủ ${id}`, pets: states.map((healthStatus, i) => ({ id: `${id}-${i}`, name: `${id}${i}`, species: 'DOG', healthStatus })),
    })
    const pets = petsToWatch([
      customer('a', ['MONITORING', 'AT_RISK', 'STABLE']),
      customer('b', ['AT_RISK', 'AT_RISK', 'AT_RISK', 'MONITORING']),
      customer('c', ['AT_RISK', 'AT_RISK', 'AT_RISK']),
    ])
    expect(pets.map((p) => p.id)).toEqual(['a-1', 'b-0', 'b-1', 'b-2', 'c-0', 'c-1'])
    expect(pets[0]).toMatchObject({ ownerId: 'a', ownerName: 'Chủ a', species: 'Chó' })
  })
})
