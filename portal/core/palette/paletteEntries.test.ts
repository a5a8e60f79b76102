import { describe, expect, it } from 'vitest'
import { commandsMatching, labelMatches, resultEntries, sections, stockEntry } from './paletteEntries'

describe('labelMatches', () => {
  it.each([
    ['them lich', 'Thêm lịch hẹn', true],
    ['THÊM  LỊCH', 'Thêm lịch hẹn', true],
    ['nhap', 'Nhập kho', true],
    ['kho', 'Nhập kho', true],
    ['lich hen them', 'Thêm lịch hẹn', true],
    ['hen lich', 'Tạo nhắc lịch', false],
    ['ich', 'Thêm lịch hẹn', false],
    ['', 'Thêm lịch hẹn', false],
    ['   ', 'Nhập kho', false],
  ])('%j in %j: %s', (query, label, expected) => {
    expect(labelMatches(query, label)).toBe(expected)
  })

  it('offers the actions before the screens', () => {
    expect(commandsMatching('lich').map((e) => e.label)).toEqual(['Thêm lịch hẹn', 'Tạo nhắc lịch', 'Lịch hẹn', 'Nhắc lịch'])
  })
})

describe('resultEntries', () => {
  const results = {
    customers: [{ id: 'c 1', fullName: 'Nguyễn Thị An', phone: '0912345678' }],
    pets: [{ id: 'p1', name: 'Mít', species: 'DOG', customerId: 'c 1', customerName: 'Nguyễn Thị An' }],
    appointments: [{ id: 'a1', time: '2026-03-07T07:30:00Z', status: 'CONFIRMED' as const, customerName: 'Nguyễn Thị An', petName: 'Mít' }],
    records: [{ id: 'ab12cd34-0000', title: 'Viêm da', visitDate: '2026-03-01T02:00:00Z', petName: 'Mít', customerName: null }],
    stockItems: [{ id: 's1', name: 'Vaccine dại', unit: 'lọ', category: null }],
  }

  it('leads each kind of result straight to it, in the order the box shows the groups', () => {
    expect(resultEntries(results).map((e) => [e.group, e.to])).toEqual([
      ['customer', '/customers/c%201'],
      ['pet', '/customers/c%201?pet=p1'],
      ['appointment', '/appointments/a1'],
      ['record', '/records/ab12cd34-0000'],
      ['stock', '/inventory?item=s1&action=history'],
    ])
    expect(stockEntry(results.stockItems[0], 'receive').to).toBe('/inventory?item=s1&action=receive')
    expect(resultEntries(results)[3].detail).toMatch(/^AB12CD34 · Mít · \d\d\/\d\d\/2026$/)
  })

  it('numbers the entries across their sections as the arrow keys walk them', () => {
    const shown = sections(resultEntries({ ...results, customers: [...results.customers, { id: 'c2', fullName: 'B', phone: null }] }))
    expect(shown.map((s) => [s.title, s.entries.map((e) => e.index)])).toEqual([
      ['Khách hàng', [0, 1]], ['Thú cưng', [2]], ['Lịch hẹn sắp tới', [3]], ['Bệnh án', [4]], ['Kho vật tư', [5]],
    ])
  })
})
