import { describe, expect, it } from 'vitest'
import { ageText, completedVisits, countdownText, historyDate, lastSeenText, monthlyReportText } from './customerFormat'

describe('customer formatting', () => {
  it.each([
    [new Date(2024, 0, 30), new Date(2024, 1, 1), '1 tháng'],
    [new Date(2024, 0, 30), new Date(2025, 0, 5), '1 tuổi'],
    [new Date(2024, 2, 15), new Date(2025, 1, 10), '11 tháng'],
    [new Date(2022, 4, 10), new Date(2025, 7, 20), '3 tuổi 3 tháng'],
    [null, new Date(2025, 0, 1), 'Chưa rõ'],
    ['not a date', new Date(2025, 0, 1), 'Chưa rõ'],
  ])('born %s, today %s: %s', (dob, today, text) => {
    expect(ageText(dob, today)).toBe(text)
  })

  it('reads the activity line fields', () => {
    const now = new Date('2026-03-10T12:00:00Z')
    expect(lastSeenText('2026-03-10T00:00:01Z', now)).toBe('Hoạt động lần cuối: hôm nay')
    expect(lastSeenText('2026-03-07T11:00:00Z', now)).toBe('Hoạt động lần cuối: 3 ngày trước')
    expect(lastSeenText('2026-03-12T00:00:00Z', now)).toBe('Hoạt động lần cuối: hôm nay')
    expect(lastSeenText(null, now)).toBeNull()
    expect(monthlyReportText(202603)).toBe('Báo cáo tháng gần nhất: 03/2026')
    expect(monthlyReportText(null)).toBeNull()
  })

  it('counts completed bookings over all pets', () => {
    expect(completedVisits([
      { history: [{ status: 'COMPLETED' }, { status: 'CANCELLED' }] },
      { history: null },
      { history: [{ status: 'COMPLETED' }] },
    ])).toBe(2)
    expect(completedVisits(undefined)).toBe(0)
  })

  it('counts the claim code down to its expiry', () => {
    const issued = new Date('2026-03-10T12:00:00Z')
    const expiry = new Date(issued.getTime() + 60_000)
    expect(countdownText(expiry, issued)).toBe('1:00')
    expect(countdownText(expiry, new Date(issued.getTime() + 1000))).toBe('0:59')
    expect(countdownText(expiry, expiry)).toBeNull()
    expect(countdownText(null, issued)).toBeNull()
  })

  it('shows history dates as locale dates, raw text when unreadable', () => {
    expect(historyDate(new Date(2025, 2, 7, 9))).toBe('7/3/2025')
    expect(historyDate('')).toBe('N/A')
    expect(historyDate('tuần trước')).toBe('tuần trước')
  })

})
