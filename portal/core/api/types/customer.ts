import type { Id, PageQuery, Timestamp } from './common'

export type PetGender = 'MALE' | 'FEMALE' | 'UNKNOWN'
export type HealthStatus = 'STABLE' | 'MONITORING' | 'AT_RISK'

export interface Pet {
  id: Id
  name: string
  avatarUrl?: string | null
  /** A species code (`DOG`, `CAT`, …) or free text typed by staff. */
  species?: string | null
  breed?: string | null
  gender?: PetGender | string | null
  dob?: Timestamp | null
  weightKg?: number | null
  sterilized?: boolean
  /** Items joined with ", ". */
  allergies?: string | null
  healthStatus?: HealthStatus | string | null
  /** The pet's appointments at this clinic. */
  history?: { status?: string }[] | null
}

/** A pet of the clinic-wide pet list, which also names its owner. */
export interface ProviderPet extends Pet {
  ownerName?: string | null
}

export interface Customer {
  id: Id
  fullName: string
  phone?: string | null
  email?: string | null
  avatarUrl?: string | null
  /** `UNCLAIMED` until an app account takes the record over. */
  status?: string
  petsCount?: number
  visitsCount?: number
  pets?: Pet[] | null
  note?: string | null
  lastSeenAt?: Timestamp | null
  winbackSentAt?: Timestamp | null
  /** year × 100 + month of the last monthly report sent to the owner. */
  monthlyReportSent?: number | null
}

export interface CustomerQuery extends PageQuery {
  search?: string
  unclaimedOnly?: boolean
}

export interface NewCustomer {
  fullName: string
  phone: string
  email: string
}

export interface NewPet {
  name: string
  species: string
  gender: PetGender | string
  dob: Timestamp
  weightKg: number
  breed?: string
  allergies?: string
  sterilized: boolean
}

/**
 * A correction of a pet: any fact of a walk-in customer's pet, only `weightKg`, `allergies` and
 * `healthStatus` of a claimed one. Null clears an optional fact; a fact left out stays.
 */
export interface PetCorrection {
  name?: string
  species?: string
  gender?: PetGender | string
  dob?: Timestamp
  weightKg?: number | null
  breed?: string | null
  allergies?: string | null
  sterilized?: boolean
  healthStatus?: HealthStatus | string
}

/** The QR code carries exactly `token`. */
export interface ClaimToken {
  token: string
  expiresAt?: Timestamp | null
}

/** One appointment of a pet's service history. */
export interface ServiceHistoryEntry {
  id: Id
  date?: Timestamp | null
  type?: string | null
  status?: string | null
}
