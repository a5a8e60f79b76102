import { describe, expect, it } from 'vitest'
import { editableNumber, formatNumber, parseNumberText, type NumberRules } from './numberField'

describe('parseNumberText', () => {
  it.each<[string, NumberRules, ReturnType<typeof parseNumberText>]>([
    ['6,5', {}, { ok: true, value: 6.5 }],
    ['6.5', {}, { ok: true, value: 6.5 }],
    [' 12 ', {}, { ok: true, value: 12 }],
    ['6,', {}, { ok: true, value: 6 }],
    [',5', {}, { ok: true, value: 0.5 }],
    ['', {}, { ok: true, value: null }],
    [',', {}, { ok: true, value: null }],
    ['0', {}, { ok: true, value: 0 }],
    ['6,5kg', {}, { ok: false, refusal: 'letters' }],
    ['abc', {}, { ok: false, refusal: 'letters' }],
    ['1e3', {}, { ok: false, refusal: 'letters' }],
    ['-5', {}, { ok: false, refusal: 'letters' }],
    ['6,5,', {}, { ok: false, refusal: 'separator' }],
    ['1.000,5', {}, { ok: false, refusal: 'separator' }],
    ['30', { whole: true }, { ok: true, value: 30 }],
    ['30,5', { whole: true }, { ok: false, refusal: 'whole' }],
    ['30.', { whole: true }, { ok: false, refusal: 'whole' }],
    ['-20,8449', { negative: true }, { ok: true, value: -20.8449 }],
    ['-', { negative: true }, { ok: true, value: null }],
    ['--1', { negative: true }, { ok: false, refusal: 'letters' }],
    ['1-', { negative: true }, { ok: false, refusal: 'letters' }],
  ])('%j with %j', (text, rules, expected) => {
    expect(parseNumberText(text, rules)).toEqual(expected)
  })
})

describe('showing numbers', () => {
  it.each([
    [3.9000000000000004, '3,9'],
    [6.5, '6,5'],
    [12, '12'],
    [1250.5, '1.250,5'],
    [0.125, '0,13'],
    [null, ''],
    [Number.NaN, ''],
  ])('%s reads %j', (value, text) => {
    expect(formatNumber(value)).toBe(text)
  })

  it.each([
    [6.5, '6,5'],
    [106.6881, '106,6881'],
    [-20.8449, '-20,8449'],
    [12345.5, '12345,5'],
    [3.9000000000000004, '3,9'],
    [null, ''],
  ])('a field starts from %s as %j', (value, text) => {
    expect(editableNumber(value)).toBe(text)
  })

  it('what a field starts from reads back as the same number', () => {
    for (const value of [6.5, 106.6881, -20.8449, 0.1, 30]) {
      expect(parseNumberText(editableNumber(value), { negative: true })).toEqual({ ok: true, value })
    }
  })
})
