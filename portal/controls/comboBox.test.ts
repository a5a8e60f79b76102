import { describe, expect, it } from 'vitest'
import { appendChoice, chosenLabels, comboEnterAction, freeEntryText, toggleChoice, type Option } from './comboBox'

const vaccines: Option[] = [
  { label: 'vaccine', value: 'VAC' },
  { label: 'Tiêm phòng', value: 'TP' },
  { label: 'Hộp', value: 3 },
]

describe('freeEntryText', () => {
  it.each([
    ['Vaccine', [], null],            // equals an option's label apart from case
    ['  tiem phong ', [], null],       // equals a label apart from accents
    ['vac', [], null],                 // equals an option's value
    ['3', [], null],                   // a numeric value compares as its text
    ['Thuốc', ['thuoc'], null],        // already chosen as a typed value
    ['', [], null],
    ['   ', [], null],
    ['  Vaccine dại ', [], 'Vaccine dại'],
    ['Đông', ['Dong'], 'Đông'],        // đ is not d
  ])('%j with chosen %j → %j', (search, chosen, expected) => {
    expect(freeEntryText(search, vaccines, chosen)).toBe(expected)
  })
})

describe('comboEnterAction', () => {
  it.each([
    ['new text offered wins', 'Mới', [vaccines[0]!], { kind: 'add', text: 'Mới' }],
    ['exactly one listed option is chosen', null, [vaccines[1]!], { kind: 'choose', option: vaccines[1] }],
    ['two listed options: nothing', null, vaccines.slice(0, 2), { kind: 'none' }],
    ['nothing listed: nothing', null, [], { kind: 'none' }],
  ])('%s', (_name, free, listed, expected) => {
    expect(comboEnterAction(free as string | null, listed as Option[])).toEqual(expected)
  })
})

describe('multiple choice lists', () => {
  it.each([
    [['a'], 'b', false, ['a', 'b']],
    [['a'], 'a', false, ['a']],
    [['Vaccine'], 'vắccine', true, ['Vaccine']],
    [[1], '1', false, [1, '1']],
  ])('append %j + %j (typed %s) → %j', (list, value, typed, expected) => {
    expect(appendChoice(list, value, typed)).toEqual(expected)
  })

  it('toggle adds and removes', () => {
    expect(toggleChoice(['a'], 'b')).toEqual(['a', 'b'])
    expect(toggleChoice(['a', 'b'], 'a')).toEqual(['b'])
  })

  it('labels follow the options order, not the choice order', () => {
    expect(chosenLabels(vaccines, [3, 'VAC'])).toEqual(['vaccine', 'Hộp'])
  })
})
