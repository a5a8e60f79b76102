import { describe, expect, it } from 'vitest'
import { dateOrNA } from '@/core/i18n/dates'
import { bars, chatLink, hasAmounts, monthLabel, percentText, profitBars } from './reportFormat'

const months = (...amounts: number[]) => amounts.map((amount, i) => ({ month: `2026-0${i + 1}`, amount }))

describe('report figures as written', () => {
  it.each([
    [percentText(12.46), '12,5%'],
    [percentText(99.9), '99,9%'],
    [percentText(0), '0,0%'],
    [monthLabel('2026-03'), 'Th 3'],
    [monthLabel('2025-12'), 'Th 12'],
    [monthLabel('tháng lạ'), 'tháng lạ'],
    [dateOrNA('2026-03-09T10:00:00'), '09/03/2026'],
    [dateOrNA(null), 'N/A'],
    [dateOrNA('hôm qua'), 'N/A'],
  ])('%s is %s', (shown, expected) => {
    expect(shown).toBe(expected)
  })
})

describe('bars', () => {
  it.each([
    { name: 'scale is the largest amount', amounts: [50, 100, 25], heights: [50, 100, 25], pinned: 1 },
    { name: 'a zero month keeps a 2 % stub', amounts: [0, 400, 300], heights: [2, 100, 75], pinned: 1 },
    { name: 'a tiny month is lifted to the stub', amounts: [1, 1000], heights: [2, 100], pinned: 1 },
    { name: 'only the first of two largest months is labelled', amounts: [80, 80, 40], heights: [100, 100, 50], pinned: 0 },
    { name: 'all zero: stubs, scale 1, no label', amounts: [0, 0], heights: [2, 2], pinned: -1 },
    { name: 'amounts below 1 scale against 1', amounts: [0.5], heights: [50], pinned: 0 },
  ])('$name', ({ amounts, heights, pinned }) => {
    const drawn = bars(months(...amounts), true)
    expect(drawn.map((b) => b.height)).toEqual(heights)
    expect(drawn.map((b) => b.pinned)).toEqual(amounts.map((_, i) => i === pinned))
  })

  it('labels nothing unless asked (cost and commission charts)', () => {
    expect(bars(months(10, 20)).some((b) => b.pinned)).toBe(false)
  })
})

describe('profit bars', () => {
  it.each([
    {
      name: 'a loss is red and drawn by its size against the largest absolute profit',
      revenue: [1_000_000, 2_000_000], cost: [1_500_000, 1_000_000],
      amounts: [-500_000, 1_000_000], heights: [50, 100], negative: [true, false],
    },
    {
      name: 'a missing cost counts as 0',
      revenue: [300, 600, 900], cost: [100],
      amounts: [200, 600, 900], heights: [200 / 9, 600 / 9, 100], negative: [false, false, false],
    },
    {
      name: 'break-even is green with a stub',
      revenue: [500, 1000], cost: [500, 0],
      amounts: [0, 1000], heights: [2, 100], negative: [false, false],
    },
  ])('$name', ({ revenue, cost, amounts, heights, negative }) => {
    const drawn = profitBars(months(...revenue), months(...cost))
    expect(drawn.map((b) => b.amount)).toEqual(amounts)
    drawn.forEach((b, i) => expect(b.height).toBeCloseTo(heights[i]!, 6))
    expect(drawn.map((b) => b.negative)).toEqual(negative)
    expect(drawn.map((b) => b.label)).toEqual(revenue.map((_, i) => `Th ${i + 1}`))
  })
})

describe('when a chart is drawn', () => {
  it.each([
    [[0, 0, 0], false],
    [[0, 5, 0], true],
    [[], false],
  ])('%j → %s', (amounts, drawn) => {
    expect(hasAmounts(months(...amounts))).toBe(drawn)
  })
})

it('opens the chat with the customer named, and the phone when known', () => {
  expect(chatLink({ customerId: 'c-1', fullName: 'Lê Văn An' })).toBe('/messages?customerId=c-1&name=L%C3%AA+V%C4%83n+An')
  expect(chatLink({ customerId: 'c-1', fullName: null, phone: '0901 234 567' }))
    .toBe('/messages?customerId=c-1&name=&phone=0901+234+567')
})
