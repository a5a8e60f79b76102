import type { ApiSession } from './api'
import { unique, uniquePhone } from './api'

export interface PetInput {
  name?: string
  species?: string
  gender?: 'MALE' | 'FEMALE' | 'UNKNOWN'
  dob?: string
  weightKg?: number
  breed?: string
  allergies?: string
  sterilized?: boolean
}

export interface CreatedPet { id: string; name: string; species: string }
export interface CreatedCustomer {
  id: string
  fullName: string
  phone: string
  email: string
  status: string
  pets: CreatedPet[]
}

/**
 * A walk-in (unclaimed) customer of the session's clinic with the given pets, as the front desk
 * would create one. Name, phone and e-mail are unique unless given.
 */
export async function createCustomer(
  api: ApiSession,
  options: { fullName?: string; phone?: string; email?: string; pets?: PetInput[] } = {},
): Promise<CreatedCustomer> {
  const created = await api.request<{ id: string }>('POST', '/api/v1/provider/customers', {
    fullName: options.fullName ?? unique('Khách Kiểm Thử '),
    phone: options.phone ?? uniquePhone(),
    email: options.email ?? `${unique('khach.')}@example.vn`,
  })
  for (const pet of options.pets ?? []) {
    await api.request('POST', `/api/v1/provider/customers/${created.id}/pets`, {
      name: pet.name ?? unique('Bé '),
      species: pet.species ?? 'DOG',
      gender: pet.gender ?? 'UNKNOWN',
      dob: pet.dob ?? '2024-03-10T00:00:00Z',
      weightKg: pet.weightKg ?? 4.5,
      sterilized: pet.sterilized ?? false,
      ...(pet.breed ? { breed: pet.breed } : {}),
      ...(pet.allergies ? { allergies: pet.allergies } : {}),
    })
  }
  return api.request<CreatedCustomer>('GET', `/api/v1/provider/customers/${created.id}`)
}
