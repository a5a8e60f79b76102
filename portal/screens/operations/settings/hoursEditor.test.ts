import { describe, expect, it } from 'vitest'
import type { WorkingDay } from '@/core/api/types'
import { defaultWeek } from '@/core/clinic/workingHours'
import { copyMondayToWeekdays, editorFromSchedule, hasLunch, withLunch, withOpen } from './hoursEditor'

const day = (dayOfWeek: number, fields: Partial<WorkingDay> = {}): WorkingDay => ({
  dayOfWeek, isClosed: false, openTime: '09:00', closeTime: '18:00', lunchStart: null, lunchEnd: null, ...fields,
})

describe('working-hours editor', () => {
  it('takes only a complete week, Monday first, keeping unknown fields', () => {
    const current = defaultWeek()
    const shuffled = [7, 3, 1, 6, 2, 5, 4].map((d) => day(d, { note: `n${d}` }))
    expect(editorFromSchedule(shuffled, current).map((d) => [d.dayOfWeek, d.note])).toEqual(
      [1, 2, 3, 4, 5, 6, 7].map((d) => [d, `n${d}`]))
    for (const received of [undefined, null, [], shuffled.slice(0, 6), [...shuffled, day(1)]]) {
      expect(editorFromSchedule(received, current)).toBe(current)
    }
    // Seven entries that miss a weekday fill it with the default day.
    const withDuplicate = [1, 1, 2, 3, 4, 5, 6].map((d) => day(d))
    expect(editorFromSchedule(withDuplicate, current)[6]).toEqual(defaultWeek()[6])
  })

  it('closing keeps the lunch times, reopening restores the default hours', () => {
    const closed = withOpen(day(2, { lunchStart: '12:00', lunchEnd: '13:00' }), false)
    expect(closed).toMatchObject({ isClosed: true, openTime: null, closeTime: null, lunchStart: '12:00', lunchEnd: '13:00' })
    expect(withOpen(closed, true)).toMatchObject({ isClosed: false, openTime: '08:00', closeTime: '17:00' })
  })

  it('lunch switch shows off with one time and fills only the missing one', () => {
    const half = day(3, { lunchStart: '11:30' })
    expect(hasLunch(half)).toBe(false)
    expect(withLunch(half, true)).toMatchObject({ lunchStart: '11:30', lunchEnd: '13:00' })
    expect(withLunch(day(3, { lunchStart: '11:30', lunchEnd: '12:30' }), false)).toMatchObject({ lunchStart: null, lunchEnd: null })
  })

  it('copying a closed Monday closes Tuesday to Friday and leaves the weekend', () => {
    const week = [day(1, { isClosed: true, openTime: null, closeTime: null, extra: 1 }), ...[2, 3, 4, 5, 6, 7].map((d) => day(d))]
    const copied = copyMondayToWeekdays(week)
    expect(copied.map((d) => [d.dayOfWeek, d.isClosed, d.extra])).toEqual([
      [1, true, 1], [2, true, 1], [3, true, 1], [4, true, 1], [5, true, 1], [6, false, undefined], [7, false, undefined],
    ])
    expect(copied[5]).toBe(week[5])
  })
})
