import { describe, expect, it } from 'vitest'
import { calendarBounds, calendarLabel, calendarQuery, defaultDateRange, listQuery } from './appointmentRange'

const local = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms)
const iso = (date: Date) => date.toISOString()

describe('appointment date bounds', () => {
  const now = local(2026, 3, 10, 15, 42)

  it('opens on today 00:00 to seven days ahead 23:59:59.999, first page of ten', () => {
    expect(listQuery({ range: defaultDateRange(now), status: '', customerId: '', petId: '', page: 1, pageSize: 10 }, now)).toEqual({
      dateFrom: iso(local(2026, 3, 10)),
      dateTo: iso(local(2026, 3, 17, 23, 59, 59, 999)),
      page: 0,
      size: 10,
    })
  })

  it('reaches three months each way when the range is cleared, and passes only the filters that are set', () => {
    expect(listQuery({ range: [null, null], status: 'PENDING', customerId: 'c1', petId: '', page: 3, pageSize: 20 }, now)).toEqual({
      dateFrom: iso(local(2025, 12, 10)),
      dateTo: iso(local(2026, 6, 10, 23, 59, 59, 999)),
      status: 'PENDING',
      customerId: 'c1',
      page: 2,
      size: 20,
    })
  })

  it.each([
    ['a Sunday belongs to the week of the Monday before', local(2026, 1, 4, 18), local(2025, 12, 29), local(2026, 1, 4, 23, 59, 59, 999)],
    ['a Monday starts its own week', local(2026, 3, 9, 7), local(2026, 3, 9), local(2026, 3, 15, 23, 59, 59, 999)],
    ['mid-week', local(2026, 3, 12), local(2026, 3, 9), local(2026, 3, 15, 23, 59, 59, 999)],
  ])('week mode: %s', (_, date, from, to) => {
    expect(calendarBounds('week', date)).toEqual({ from, to })
  })

  it('day mode covers the one day; the calendar asks for one page of 200', () => {
    expect(calendarQuery('day', local(2026, 3, 12, 10))).toEqual({
      dateFrom: iso(local(2026, 3, 12)), dateTo: iso(local(2026, 3, 12, 23, 59, 59, 999)), page: 0, size: 200,
    })
  })

  it.each([
    ['week', local(2026, 1, 1), '29/12 – 04/01/2026'],
    ['week', local(2026, 3, 12), '09 – 15/03/2026'],
    ['week', local(2026, 3, 31), '30/03 – 05/04/2026'],
    ['day', local(2026, 1, 4), 'Chủ Nhật, 04/01/2026'],
    ['day', local(2025, 12, 29), 'Thứ Hai, 29/12/2025'],
  ] as const)('label of %s around %s reads %s', (mode, date, label) => {
    expect(calendarLabel(mode, date)).toBe(label)
  })
})
