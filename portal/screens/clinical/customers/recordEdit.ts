import type { Option } from '@/controls/comboBox'
import { petBody, type CustomerFields, type PetErrors, type PetFields } from './customerForm'
import { joinAllergies } from '@/core/pets/petOptions'
import type { Customer, Pet, PetCorrection } from '@/core/api/types'

/** The contact facts of a walk-in customer as the edit form starts from them. */
export function customerFieldsOf(customer: Customer): CustomerFields {
  return { fullName: customer.fullName ?? '', phone: customer.phone ?? '', email: customer.email ?? '' }
}

export const healthStatusOptions: Option[] = [
  { value: 'STABLE', label: 'Ổn định' },
  { value: 'MONITORING', label: 'Đang theo dõi' },
  { value: 'AT_RISK', label: 'Cần chú ý' },
]

/** A stored pet as the pet form starts from it; a missing health status reads as stable. */
export function petFieldsOf(pet: Pet): { fields: PetFields; healthStatus: string } {
  const dob = pet.dob ? new Date(pet.dob) : null
  return {
    fields: {
      name: pet.name ?? '',
      species: pet.species ?? null,
      gender: pet.gender ?? null,
      dob: dob && !Number.isNaN(dob.getTime()) ? new Date(dob.getFullYear(), dob.getMonth(), dob.getDate()) : null,
      weight: typeof pet.weightKg === 'number' ? pet.weightKg : null,
      breed: pet.breed ?? null,
      allergies: pet.allergies ? pet.allergies.split(',').map((a) => a.trim()).filter(Boolean) : [],
      sterilized: !!pet.sterilized,
    },
    healthStatus: healthStatusOptions.some((o) => o.value === pet.healthStatus) ? pet.healthStatus! : 'STABLE',
  }
}

/** A claimed customer's pet: only the clinical facts are the clinic's to correct. */
export function validateClinicalFacts(fields: PetFields): PetErrors {
  return typeof fields.weight === 'number' && fields.weight > 0 ? {} : { weight: 'Vui lòng nhập cân nặng hợp lệ' }
}

/**
 * The correction sent for a pet. Optional facts left empty go as null, so a cleared breed or
 * allergy list is cleared on the service too (leaving them out would keep the old ones).
 */
export function petCorrection(fields: PetFields, healthStatus: string, clinicalOnly: boolean): PetCorrection {
  const clinical = { weightKg: fields.weight, allergies: joinAllergies(fields.allergies) ?? null, healthStatus }
  if (clinicalOnly) return clinical
  const body = petBody(fields)
  return { ...body, breed: body.breed ?? null, ...clinical }
}
