import { describe, expect, it } from 'vitest'
import { matchesSearch, normalizeSearchText } from './search'

describe('normalizeSearchText', () => {
  it.each([
    ['Tiêm phòng', 'tiem phong'],
    ['Nguyễn Văn An', 'nguyen van an'],
    ['ĐÔNG', 'đong'],
    ['Dông', 'dong'],
    ['', ''],
  ])('%s → %s', (text, expected) => {
    expect(normalizeSearchText(text)).toBe(expected)
  })
})

describe('matchesSearch', () => {
  it.each([
    ['dong', 'Dông', true],
    ['dong', 'Đông', false],
    ['đông', 'Đông', true],
    ['tp', 'Tiêm phòng', true],
    ['nvan', 'Nguyễn Văn An', true],
    ['vna', 'Nguyễn Văn An', true],
    ['anv', 'Nguyễn Văn An', false],
    ['  ', 'anything', true],
    ['', '', true],
    ['  tiem ', 'Tiêm phòng', true],
    ['x', '', false],
    ['phongg', 'Tiêm phòng', false],
  ])('query %j in %j → %s', (query, label, expected) => {
    expect(matchesSearch(query, label)).toBe(expected)
  })
})
