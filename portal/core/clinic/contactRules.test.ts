import { describe, expect, it } from 'vitest'
import { isValidEmail, isValidPhone } from './contactRules'

describe('contact rules', () => {
  it.each([
    ['0901234567', true], ['+84 90 123 4567', true], ['0225-3856-789', true], [' 0901234567 ', true],
    ['1234567', false], ['+', false], ['09012345ab', false], ['0'.repeat(21), false], ['++84901234567', false],
  ])('phone %j → %s', (text, valid) => {
    expect(isValidPhone(text)).toBe(valid)
  })

  it.each([
    ['moi@demo.test', true], ["o'brien+vet@phong-kham.vn", true], [' a@b.co ', true],
    ['.a@b.co', false], ['a..b@c.co', false], ['a.@b.co', false], ['a@b', false], ['a@-b.co', false],
    ['a@b.c', false], ['a@b..co', false], ['thú@y.vn', false],
  ])('e-mail %j → %s', (text, valid) => {
    expect(isValidEmail(text)).toBe(valid)
  })
})
