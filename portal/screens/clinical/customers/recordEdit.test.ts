import { describe, expect, it } from 'vitest'
import { petCorrection, petFieldsOf, validateClinicalFacts } from './recordEdit'

const stored = {
  id: 'p1', name: 'Mực', species: 'DOG', gender: 'MALE', dob: '2024-01-29T17:00:00.000Z', weightKg: 6.5,
  breed: 'Corgi', allergies: 'Bụi, Sữa', sterilized: true, healthStatus: 'MONITORING',
}

describe('correcting a pet', () => {
  it('starts the form from the stored facts, a missing health status as stable', () => {
    const { fields, healthStatus } = petFieldsOf(stored)
    expect(fields).toMatchObject({ name: 'Mực', species: 'DOG', gender: 'MALE', weight: 6.5, breed: 'Corgi', allergies: ['Bụi', 'Sữa'], sterilized: true })
    expect(fields.dob!.getTime()).toBe(new Date(new Date(stored.dob).setHours(0, 0, 0, 0)).getTime())
    expect(healthStatus).toBe('MONITORING')
    expect(petFieldsOf({ id: 'p2', name: 'X', healthStatus: null, allergies: null, dob: 'nonsense' })).toMatchObject({
      fields: { allergies: [], dob: null, weight: null, breed: null }, healthStatus: 'STABLE',
    })
  })

  it('a claimed customer\'s pet sends only the clinical facts; cleared allergies go as null', () => {
    const { fields } = petFieldsOf(stored)
    expect(petCorrection({ ...fields, weight: 7.25, allergies: [] }, 'AT_RISK', true)).toEqual({ weightKg: 7.25, allergies: null, healthStatus: 'AT_RISK' })
    expect(validateClinicalFacts({ ...fields, weight: null })).toEqual({ weight: 'Vui lòng nhập cân nặng hợp lệ' })
    expect(validateClinicalFacts(fields)).toEqual({})
  })

  it('a walk-in customer\'s pet sends every fact; a cleared breed goes as null', () => {
    const { fields } = petFieldsOf(stored)
    expect(petCorrection({ ...fields, name: ' Mực Nhỏ ', breed: null }, 'STABLE', false)).toEqual({
      name: 'Mực Nhỏ', species: 'DOG', gender: 'MALE', dob: fields.dob!.toISOString(), weightKg: 6.5, breed: null,
      allergies: 'Bụi, Sữa', sterilized: true, healthStatus: 'STABLE',
    })
  })
})
