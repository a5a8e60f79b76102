import { describe, expect, it } from 'vitest'
import type { Appointment } from '@/core/api/types'
import { calendarEventContent } from './calendarEventContent'

const booking = (extra: Partial<Appointment>): Appointment => ({
  id: 'a1', status: 'CONFIRMED', requestedAt: '2026-03-09T02:00:00Z', ...extra,
})

describe('a booking in the time grid', () => {
  it('shows pet and time, then owner and services, every text as text', () => {
    const cases: [Partial<Appointment>, string, string][] = [
      [{ pet: { id: 'p', name: 'Mực' }, customer: { id: 'c', fullName: 'Lan' }, services: [{ id: 's1', name: 'Khám', price: 1 }, { id: 's2', name: 'Tiêm', price: 2 }] },
        'Mực', 'Lan · Khám, Tiêm'],
      [{ customer: { id: 'c', fullName: 'Lan' } }, 'Thú cưng', 'Lan'],
      [{ pet: { id: 'p', name: '<img src=x onerror=alert(1)>' } }, '<img src=x onerror=alert(1)>', ''],
    ]
    for (const [extra, pet, second] of cases) {
      const card = calendarEventContent(booking(extra), '09:00')
      expect(card.dataset.testid).toBe('calendar-event')
      const [heading, detail] = [...card.children]
      expect([...heading!.children].map((n) => n.textContent)).toEqual([pet, '09:00'])
      expect(detail!.textContent).toBe(second)
      expect(card.querySelector('img')).toBeNull()
    }
  })
})
