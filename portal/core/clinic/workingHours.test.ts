import { describe, expect, it } from 'vitest'
import {
  closeBeforeOpen, isOpenAt, isoWeekday, isScheduleValid, lunchEndBeforeStart, lunchEndMissing, lunchOutsideHours,
  timeToMinutes, validateWorkingDay, weekdayLabel, workingDayFor,
} from './workingHours'
import type { WorkingDay, WorkingHours } from '@/core/api/types'

const day = (dayOfWeek: number, fields: Partial<WorkingDay> = {}): WorkingDay => ({
  dayOfWeek, isClosed: false, openTime: '08:00', closeTime: '17:00', lunchStart: null, lunchEnd: null, ...fields,
})

// 6 January 2025 is a Monday; 12 January 2025 a Sunday.
const monday = (hours: number, minutes: number, seconds = 0) => new Date(2025, 0, 6, hours, minutes, seconds)
const sunday = (hours: number, minutes: number) => new Date(2025, 0, 12, hours, minutes)

const week: WorkingHours = [
  day(1, { lunchStart: '12:00:00', lunchEnd: '13:00' }),
  day(7, { isClosed: true }),
]

describe('isOpenAt', () => {
  it.each<[string, Date, WorkingHours | null | undefined, boolean]>([
    ['Monday 07:59, before opening', monday(7, 59), week, false],
    ['Monday 08:00, the opening minute', monday(8, 0), week, true],
    ['Monday 11:59', monday(11, 59), week, true],
    ['Monday 12:00, lunch starts', monday(12, 0), week, false],
    ['Monday 12:30, lunch', monday(12, 30), week, false],
    ['Monday 12:59:59, still lunch', monday(12, 59, 59), week, false],
    ['Monday 13:00, lunch is over', monday(13, 0), week, true],
    ['Monday 17:00, the closing minute', monday(17, 0), week, true],
    ['Monday 17:00:45, seconds ignored', monday(17, 0, 45), week, true],
    ['Monday 17:01', monday(17, 1), week, false],
    ['Monday 17:30', monday(17, 30), week, false],
    ['Sunday, a closed day', sunday(10, 0), week, false],
    ['empty schedule', monday(3, 0), [], true],
    ['absent schedule', monday(3, 0), null, true],
    ['no entry for the day', new Date(2025, 0, 7, 3, 0), week, true],
    ['open day without opening time', monday(3, 0), [day(1, { openTime: null })], true],
    ['lunch with one time only is ignored', monday(12, 30), [day(1, { lunchStart: '12:00' })], true],
  ])('%s', (_, date, schedule, open) => {
    expect(isOpenAt(date, schedule)).toBe(open)
  })
})

describe('day helpers', () => {
  it('reads times, weekdays and labels', () => {
    expect([timeToMinutes('08:30'), timeToMinutes('17:05:59'), timeToMinutes(''), timeToMinutes(null),
      timeToMinutes('ab:10'), timeToMinutes('10')]).toEqual([510, 1025, null, null, null, null])
    expect([isoWeekday(sunday(0, 0)), isoWeekday(monday(0, 0)), isoWeekday(new Date(2025, 0, 11))]).toEqual([7, 1, 6])
    expect([weekdayLabel(1), weekdayLabel(6), weekdayLabel(7), weekdayLabel(0), weekdayLabel(8)])
      .toEqual(['Thứ Hai', 'Thứ Bảy', 'Chủ Nhật', '', ''])
    expect(workingDayFor(sunday(9, 0), week)?.isClosed).toBe(true)
    expect(workingDayFor(sunday(9, 0), [])).toBeNull()
  })
})

describe('validateWorkingDay', () => {
  it.each<[string, Partial<WorkingDay>, object]>([
    ['a normal day', { lunchStart: '12:00', lunchEnd: '13:00' }, {}],
    ['closing before opening hides the lunch range check',
      { openTime: '17:00', closeTime: '08:00', lunchStart: '06:00', lunchEnd: '07:00' }, { closeTime: closeBeforeOpen }],
    ['closing equal to opening', { openTime: '09:00', closeTime: '09:00' }, { closeTime: closeBeforeOpen }],
    ['missing opening time is not an error', { openTime: null }, {}],
    ['lunch start without end', { lunchStart: '12:00' }, { lunchEnd: lunchEndMissing }],
    ['lunch end before start', { lunchStart: '13:00', lunchEnd: '12:00' }, { lunchEnd: lunchEndBeforeStart }],
    ['lunch before opening', { lunchStart: '07:00', lunchEnd: '08:30' }, { lunchStart: lunchOutsideHours }],
    ['lunch touching the working hours is inside', { lunchStart: '08:00', lunchEnd: '17:00' }, {}],
    ['closed day with nonsense times', { isClosed: true, openTime: 'x', closeTime: '01:00', lunchStart: '9' }, {}],
  ])('%s', (_, fields, errors) => {
    expect(validateWorkingDay(day(1, fields))).toEqual(errors)
  })

  it('judges the whole week', () => {
    expect(isScheduleValid([day(1), day(2, { isClosed: true, closeTime: '00:00' })])).toBe(true)
    expect(isScheduleValid([day(1), day(2, { lunchEnd: '13:00' })])).toBe(false)
  })
})
