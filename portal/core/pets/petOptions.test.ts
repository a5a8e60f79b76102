import { describe, expect, it } from 'vitest'
import { breedOptions, genderLabel, healthBadge, speciesLabel, weightText } from './petOptions'

describe('pet labels', () => {
  it.each([
    ['FISH', 'Cá'], ['DOG', 'Chó'], ['OTHER', 'Khác'], ['Hamster', 'Hamster'], ['', 'Chưa rõ'], [null, 'Chưa rõ'],
    [undefined, 'Chưa rõ'], ['dog', 'dog'],
  ])('speciesLabel(%j) is %j', (species, label) => {
    expect(speciesLabel(species)).toBe(label)
  })

  it('labels genders and health states, unknown values falling back', () => {
    expect(['MALE', 'FEMALE', 'UNKNOWN', 'x', null].map(genderLabel)).toEqual(['Đực', 'Cái', 'Chưa rõ', 'Chưa rõ', 'Chưa rõ'])
    expect(['STABLE', 'MONITORING', 'AT_RISK', 'ODD', undefined].map((s) => healthBadge(s))).toEqual([
      { label: 'Ổn định', variant: 'success' },
      { label: 'Đang theo dõi', variant: 'warning' },
      { label: 'Cần chú ý', variant: 'danger' },
      { label: 'Ổn định', variant: 'success' },
      { label: 'Ổn định', variant: 'success' },
    ])
  })

  it('offers the breed list of the species in any case, none for other species', () => {
    const dogs = breedOptions('dog')
    expect(dogs).toBe(breedOptions('DOG'))
    expect(dogs).toHaveLength(17)
    expect(dogs.find((o) => o.label === 'Chó ta / chó cỏ')?.value).toBe('Chó ta')
    expect(breedOptions('Cat').find((o) => o.value === 'Xiêm')?.label).toBe('Xiêm (Siamese)')
    expect(breedOptions('Hamster')).toEqual([])
    expect(breedOptions(null)).toEqual([])
  })

  it.each([
    [6.5, '6,5 kg'],
    [3.9000000000000004, '3,9 kg'],
    [12, '12 kg'],
    [0, 'Chưa rõ'],
    [null, 'Chưa rõ'],
  ])('weight %s reads %j', (kg, text) => {
    expect(weightText(kg)).toBe(text)
  })
})
