import { describe, expect, it } from 'vitest'
import { ageText, badgeText, notificationTarget } from './notificationFormat'

describe('notification texts', () => {
  const now = new Date(2026, 2, 20, 12, 0, 0)
  const minutesAgo = (m: number) => now.getTime() - m * 60_000

  it.each([
    [minutesAgo(0.5), 'Vừa xong'],
    [minutesAgo(-5), 'Vừa xong'],
    [minutesAgo(59), '59 phút trước'],
    [minutesAgo(61), '1 giờ trước'],
    [new Date(minutesAgo(23 * 60 + 59)).toISOString(), '23 giờ trước'],
    [minutesAgo(6 * 24 * 60 + 1), '6 ngày trước'],
    [minutesAgo(8 * 24 * 60), '12/3/2026'],
    ['not a date', ''],
  ])('%s reads "%s"', (createdAt, text) => {
    expect(ageText(createdAt, now)).toBe(text)
  })

  it('caps the badge at 99+', () => {
    expect([1, 99, 100, 150].map(badgeText)).toEqual(['1', '99', '99+', '99+'])
  })
})

describe('notification targets', () => {
  it.each([
    [{ type: 'BOOKING', targetId: 'a 1' }, '/appointments/a%201'],
    [{ type: 'BOOKING', targetId: null }, '/appointments'],
    [{ type: 'CHAT', targetId: 'c1' }, '/messages'],
    [{ type: 'MEDICAL_RECORD', targetId: 'r1' }, '/records/r1'],
    [{ type: 'MEDICAL_RECORD' }, '/records'],
    [{ type: 'REMINDER', targetId: 'x' }, '/reminders'],
    [{ type: 'AI_CHECK', targetId: 'x' }, null],
    [{ type: 'SOMETHING_NEW' }, null],
    [{ type: 'BOOKING', targetId: 'a1', redirectLink: '/reminders' }, '/reminders'],
    [{ type: 'AI_CHECK', redirectLink: '/customers/7' }, '/customers/7'],
  ])('%o opens %s', (notification, target) => {
    expect(notificationTarget(notification)).toBe(target)
  })
})
