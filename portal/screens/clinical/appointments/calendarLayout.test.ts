import { describe, expect, it } from 'vitest'
import { businessPeriods, cardPosition, visibleHours } from './calendarLayout'

describe('calendar layout', () => {
  it.each([
    ['08:30', '17:15', '08:00:00', '18:00:00'],
    ['08:00:00', '17:00:00', '08:00:00', '17:00:00'],
    [null, null, '07:00:00', '19:00:00'],
    ['abc', '22:30', '07:00:00', '23:00:00'],
  ])('hours %s–%s show %s to %s', (start, end, min, max) => {
    expect(visibleHours(start, end)).toEqual({ min, max })
  })

  it('opens each open day around its lunch, skips closed days and counts Sunday as 0', () => {
    expect(businessPeriods([
      { dayOfWeek: 1, isClosed: false, openTime: '08:00:00', closeTime: '17:00:00', lunchStart: '12:00:00', lunchEnd: '13:00:00' },
      { dayOfWeek: 6, isClosed: false, openTime: '08:00', closeTime: '12:00', lunchStart: null, lunchEnd: null },
      { dayOfWeek: 7, isClosed: false, openTime: '09:00', closeTime: '11:00', lunchStart: '10:00', lunchEnd: null },
      { dayOfWeek: 3, isClosed: true, openTime: '08:00', closeTime: '17:00', lunchStart: null, lunchEnd: null },
    ])).toEqual([
      { daysOfWeek: [1], startTime: '08:00', endTime: '12:00' },
      { daysOfWeek: [1], startTime: '13:00', endTime: '17:00' },
      { daysOfWeek: [6], startTime: '08:00', endTime: '12:00' },
      { daysOfWeek: [0], startTime: '09:00', endTime: '11:00' },
    ])
  })

  it.each([
    ['right of the event', { left: 100, right: 300, top: 200 }, { left: 310, top: 200 }],
    ['left of it near the right edge', { left: 900, right: 1100, top: 200 }, { left: 602, top: 200 }],
    ['not past the left edge', { left: 150, right: 1100, top: 200 }, { left: 10, top: 200 }],
    ['not below the window', { left: 100, right: 300, top: 700 }, { left: 310, top: 480 }],
  ])('card %s', (_, event, expected) => {
    expect(cardPosition(event, { width: 1200, height: 800 })).toEqual(expected)
  })
})
