import { describe, expect, it } from 'vitest'
import {
  isAfterMax, isBeforeMin, isBetween, monthGrid, monthOutside, monthTitle, pressRangeDay, rangeLabel, shiftMonth, singleLabel, yearOutside,
  yearPage, type DateRange,
} from './calendar'

const d = (day: number, month = 3, year = 2025) => new Date(year, month - 1, day)

describe('range picker presses', () => {
  function pressAll(days: number[]) {
    let range: DateRange = [null, null]
    let close = false
    for (const day of days) ({ range, close } = pressRangeDay(range, d(day)))
    return { range, close }
  }

  it.each([
    ['10', [10], [d(10), null], false],
    ['10 then 5 gives 5 to 10', [10, 5], [d(5), d(10)], true],
    ['10 then 12', [10, 12], [d(10), d(12)], true],
    ['10 twice gives 10 to 10', [10, 10], [d(10), d(10)], true],
    ['a third press starts again', [10, 12, 3], [d(3), null], false],
  ])('%s', (_name, days, range, close) => {
    expect(pressAll(days)).toEqual({ range, close })
  })

  it('a press with only an end set starts a new range', () => {
    expect(pressRangeDay([null, d(9)], d(4))).toEqual({ range: [d(4), null], close: false })
  })

  it('the time of day of the pressed date is dropped', () => {
    expect(pressRangeDay([null, null], new Date(2025, 2, 10, 15, 30)).range[0]).toEqual(d(10))
  })
})

describe('labels', () => {
  it.each([
    [[null, null], 'Chọn khoảng ngày'],
    [[d(7), null], '07/03/2025'],
    [[d(7), d(21, 12)], '07/03/2025 - 21/12/2025'],
  ] as [DateRange, string][])('range %#', (range, text) => {
    expect(rangeLabel(range)).toBe(text)
  })

  it('single', () => {
    expect(singleLabel(null)).toBe('Chọn ngày')
    expect(singleLabel(new Date(2025, 0, 5, 23, 59))).toBe('05/01/2025')
  })

  it('month title and navigation across the year', () => {
    expect(monthTitle(2025, 2)).toBe('Tháng 3, 2025')
    expect(shiftMonth(2025, 0, -1)).toEqual({ year: 2024, month: 11 })
    expect(shiftMonth(2024, 11, 1)).toEqual({ year: 2025, month: 0 })
  })
})

describe('month grid', () => {
  it('starts weeks on Sunday with blanks before the first', () => {
    // 1 March 2025 is a Saturday
    const weeks = monthGrid(2025, 2)
    expect(weeks[0]!.slice(0, 6)).toEqual([null, null, null, null, null, null])
    expect(weeks[0]![6]).toEqual(d(1))
    expect(weeks.flat().filter(Boolean)).toHaveLength(31)
    expect(weeks.every((w) => w.length === 7)).toBe(true)
  })

  it('a February starting on Sunday fills exactly four weeks', () => {
    expect(monthGrid(2015, 1)).toHaveLength(4)
  })
})

describe('jumps and bounds', () => {
  it('a year page holds twelve years starting at a multiple of twelve', () => {
    expect(yearPage(2026)).toEqual([2016, 2017, 2018, 2019, 2020, 2021, 2022, 2023, 2024, 2025, 2026, 2027])
    expect(yearPage(2016)[0]).toBe(2016)
  })

  it.each([
    // [year, month (0-based), min, max, outside]
    [2026, 11, null, new Date(2026, 11, 15), false],
    [2027, 0, null, new Date(2026, 11, 15), true],
    [2025, 1, new Date(2025, 1, 28), null, false],
    [2025, 0, new Date(2025, 1, 28), null, true],
  ] as const)('month %i/%i with bounds %s..%s outside: %s', (year, month, min, max, outside) => {
    expect(monthOutside(year, month, min, max)).toBe(outside)
  })

  it('years and days after the last allowed one are outside', () => {
    const max = new Date(2026, 11, 15, 9, 0)
    expect([2026, 2027].map((y) => yearOutside(y, null, max))).toEqual([false, true])
    expect([15, 16].map((n) => isAfterMax(new Date(2026, 11, n, 23, 0), max))).toEqual([false, true])
  })
})

describe('day states', () => {
  it('minDate compares calendar days', () => {
    const min = new Date(2025, 2, 10, 18, 0)
    expect(isBeforeMin(new Date(2025, 2, 10, 1, 0), min)).toBe(false)
    expect(isBeforeMin(d(9), min)).toBe(true)
    expect(isBeforeMin(d(9), null)).toBe(false)
  })

  it('shading is strictly between the ends', () => {
    const range: DateRange = [d(5), d(8)]
    expect([4, 5, 6, 7, 8, 9].map((day) => isBetween(d(day), range))).toEqual([false, false, true, true, false, false])
  })
})
