import type { OptionValue } from '@/controls/comboBox'
import type { NewPet } from '@/core/api/types'
import { isValidEmail, isValidPhone } from '@/core/clinic/contactRules'
import { joinAllergies } from '@/core/pets/petOptions'

export interface CustomerFields {
  fullName: string
  phone: string
  email: string
}

export type CustomerErrors = Partial<Record<keyof CustomerFields, string>>

export function validateCustomer(fields: CustomerFields): CustomerErrors {
  const errors: CustomerErrors = {}
  const name = fields.fullName.trim()
  const phone = fields.phone.trim()
  const email = fields.email.trim()
  if (!name) errors.fullName = 'Vui lòng nhập họ tên khách hàng'
  if (!phone) errors.phone = 'Vui lòng nhập số điện thoại'
  else if (!isValidPhone(phone)) errors.phone = 'Số điện thoại không hợp lệ'
  if (!email) errors.email = 'Vui lòng nhập email'
  else if (!isValidEmail(email)) errors.email = 'Email không hợp lệ'
  return errors
}

export interface PetFields {
  name: string
  species: OptionValue
  gender: OptionValue
  dob: Date | null
  /** Kilograms as the number field read them ("6,5" is 6.5). */
  weight: number | null
  breed: OptionValue
  allergies: OptionValue[]
  sterilized: boolean
}

export type PetErrors = Partial<Record<'name' | 'species' | 'gender' | 'dob' | 'weight', string>>

export function emptyPet(): PetFields {
  return { name: '', species: null, gender: null, dob: null, weight: null, breed: null, allergies: [], sterilized: false }
}

const chosen = (value: OptionValue) => value !== null && value !== undefined && String(value).trim() !== ''

const weightOf = (weight: number | null) => (typeof weight === 'number' && Number.isFinite(weight) && weight > 0 ? weight : null)

export function validatePet(pet: PetFields): PetErrors {
  const errors: PetErrors = {}
  if (!pet.name.trim()) errors.name = 'Vui lòng nhập tên thú cưng'
  if (!chosen(pet.species)) errors.species = 'Vui lòng chọn loài'
  if (!chosen(pet.gender)) errors.gender = 'Vui lòng chọn giới tính'
  if (!(pet.dob instanceof Date) || Number.isNaN(pet.dob.getTime())) errors.dob = 'Vui lòng chọn ngày sinh'
  if (weightOf(pet.weight) === null) errors.weight = 'Vui lòng nhập cân nặng hợp lệ'
  return errors
}

export const hasErrors = (errors: object) => Object.values(errors).some(Boolean)

/** A changed field's message goes as soon as the field changes; the others stay. */
export function withoutPetError(errors: PetErrors, field: keyof PetFields): PetErrors {
  return errors[field as keyof PetErrors] ? { ...errors, [field]: undefined } : errors
}

/** The request body of a validated pet; optional texts are left out when empty. */
export function petBody(pet: PetFields): NewPet {
  const dob = new Date(pet.dob!)
  dob.setHours(0, 0, 0, 0)
  const body: NewPet = {
    name: pet.name.trim(),
    species: String(pet.species).trim(),
    gender: String(pet.gender),
    dob: dob.toISOString(),
    // The weight was checked before the body is built.
    weightKg: weightOf(pet.weight)!,
    sterilized: pet.sterilized,
  }
  const breed = chosen(pet.breed) ? String(pet.breed).trim() : ''
  if (breed) body.breed = breed
  const allergies = joinAllergies(pet.allergies)
  if (allergies !== undefined) body.allergies = allergies
  return body
}
