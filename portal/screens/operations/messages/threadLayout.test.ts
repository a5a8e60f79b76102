import { describe, expect, it } from 'vitest'
import type { ChatMessage } from '@/core/api/types'
import { cardServices, dayLabel, listTime, threadRows } from './threadLayout'

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).toISOString()
const now = new Date(2026, 11, 15, 10, 0)
let n = 0
const from = (senderType: 'CUSTOMER' | 'PROVIDER', createdAt: string): ChatMessage => ({ id: `m${n++}`, customerId: 'c', senderType, createdAt })

describe('thread layout', () => {
  it.each([
    ['4 minutes apart', local(2026, 12, 14, 9, 0), local(2026, 12, 14, 9, 4), [['Hôm qua', false, false], [null, true, true]]],
    ['6 minutes apart', local(2026, 12, 14, 9, 0), local(2026, 12, 14, 9, 6), [['Hôm qua', false, true], [null, false, true]]],
    ['across midnight', local(2026, 12, 14, 23, 58), local(2026, 12, 15, 0, 1), [['Hôm qua', false, true], ['Hôm nay', false, true]]],
  ])('two customer messages %s', (_, first, second, rows) => {
    expect(threadRows([from('CUSTOMER', first), from('CUSTOMER', second)], now).map((r) => [r.divider, r.joined, r.showsPicture]))
      .toEqual(rows)
  })

  it('does not group the two sides, and gives the clinic no picture', () => {
    const rows = threadRows([from('CUSTOMER', local(2026, 12, 15, 9, 0)), from('PROVIDER', local(2026, 12, 15, 9, 1))], now)
    expect(rows.map((r) => [r.joined, r.showsPicture])).toEqual([[false, true], [false, false]])
  })

  it.each([
    [local(2026, 12, 15, 0, 0), 'Hôm nay', '00:00'],
    [local(2026, 12, 14, 23, 59), 'Hôm qua', '14/12'],
    [local(2026, 3, 5, 8, 0), '05/03', '05/03'],
    [local(2025, 12, 31, 8, 0), '31/12/2025', '31/12'],
    [null, '', ''],
  ])('%s is labelled %j in the thread and %j in the list', (iso, day, list) => {
    expect(dayLabel(iso, now)).toBe(day)
    expect(listTime(iso, now)).toBe(list)
  })

  it('names a card by its services', () => {
    expect(cardServices({ services: [{ name: 'Khám' }, { name: 'Tiêm' }] } as never)).toBe('Khám + Tiêm')
    expect(cardServices({ services: [], service: { name: 'Tắm' } } as never)).toBe('Tắm')
    expect(cardServices({})).toBe('Lịch hẹn')
  })
})
