import { describe, expect, it } from 'vitest'
import { currency, dong } from './money'

describe('money', () => {
  it.each([
    [1_234_567, '1.234.567đ'],
    [0, '0đ'],
    [-500_000, '-500.000đ'],
    [undefined, '0đ'],
    [149_999.6, '150.000đ'],
  ])('writes %s as %s', (amount, text) => {
    expect(dong(amount)).toBe(text)
  })

  it('writes the currency format with the sign after a space', () => {
    expect(currency(150000).replace(/\s/g, ' ')).toBe('150.000 ₫')
  })
})
