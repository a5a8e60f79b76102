import { describe, expect, it } from 'vitest'
import { applyMoneyEdit, caretAfterDigits, deleteBesideGroupDot, formatMoneyDigits, moneyDigitsOf } from './moneyInput'

/** Types text one character at a time at the caret, the way the field sees it. */
function typeInto(start: { display: string; caret: number }, chars: string) {
  let state = { value: '', ...start }
  for (const ch of chars) {
    const raw = state.display.slice(0, state.caret) + ch + state.display.slice(state.caret)
    state = applyMoneyEdit(raw, state.caret + 1)
  }
  return state
}

describe('money digits', () => {
  it.each([
    ['', ''],
    ['0', '0'],
    ['000', '0'],
    ['0012a5', '125'],
    ['1.500.000', '1500000'],
    ['abc', ''],
    ['12345678901234567890', '12345678901234567890'],
  ])('%j reads as %j', (text, digits) => {
    expect(moneyDigitsOf(text)).toBe(digits)
  })

  it.each([
    ['', ''],
    ['5', '5'],
    ['125', '125'],
    ['1000', '1.000'],
    ['1500000', '1.500.000'],
    ['123456789', '123.456.789'],
  ])('%j shows as %j', (digits, shown) => {
    expect(formatMoneyDigits(digits)).toBe(shown)
  })
})

describe('caret', () => {
  it.each([
    ['1.500.000', 0, 0],
    ['1.500.000', 1, 1],
    ['1.500.000', 2, 3],
    ['1.500.000', 4, 5],
    ['1.500.000', 7, 9],
    ['125', 9, 3],
  ])('in %j after %i digits is at %i', (text, count, index) => {
    expect(caretAfterDigits(text, count)).toBe(index)
  })
})

describe('applyMoneyEdit', () => {
  it('typing 0012a5 gives 125', () => {
    expect(typeInto({ display: '', caret: 0 }, '0012a5')).toEqual({ value: '125', display: '125', caret: 3 })
  })

  it('typing past a thousands boundary keeps the caret after the typed digit', () => {
    expect(typeInto({ display: '', caret: 0 }, '1500')).toEqual({ value: '1500', display: '1.500', caret: 5 })
  })

  it.each([
    // pasting 1500000 into an empty field
    ['1500000', 7, { value: '1500000', display: '1.500.000', caret: 9 }],
    // a digit typed in the middle: 1.5|00 + 9 → 1.59|00 becomes 15.9|00
    ['1.5900', 4, { value: '15900', display: '15.900', caret: 4 }],
    // backspace over the dot of 1.500 leaves the digits and the caret before the 5
    ['1500', 1, { value: '1500', display: '1.500', caret: 1 }],
    // deleting every digit empties the value
    ['', 0, { value: '', display: '', caret: 0 }],
    // a letter typed at the start does not move the caret past any digit
    ['x1.000', 1, { value: '1000', display: '1.000', caret: 0 }],
  ])('%j with caret %i', (raw, caret, expected) => {
    expect(applyMoneyEdit(raw, caret)).toEqual(expected)
  })
})

describe('deleting beside a grouping dot', () => {
  it.each([
    // 1.|500 Backspace removes the 1, not the dot
    ['1.500', 2, 'Backspace', { value: '500', display: '500', caret: 0 }],
    // 1.500.|000 Backspace removes the last 0 of 500
    ['1.500.000', 6, 'Backspace', { value: '150000', display: '150.000', caret: 3 }],
    // 1|.500 Delete removes the 5
    ['1.500', 1, 'Delete', { value: '100', display: '100', caret: 1 }],
    // 12.|345.678 Delete is a plain deletion of 3: the browser does it
    ['12.345.678', 3, 'Delete', null],
    // 1.5|00 Backspace away from a dot: the browser does it
    ['1.500', 3, 'Backspace', null],
    // a dot at the very end cannot be, a Delete at the end deletes nothing
    ['1.500', 5, 'Delete', null],
    ['1.500', 2, 'Enter', null],
  ])('%j at %i with %s', (display, caret, key, expected) => {
    expect(deleteBesideGroupDot(display, caret, key)).toEqual(expected)
  })
})
