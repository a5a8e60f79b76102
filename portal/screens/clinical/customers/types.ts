/** A customer's pet as the customer screens read it. */
export interface Pet {
  id: string
  name: string
  avatarUrl?: string | null
  species?: string | null
  breed?: string | null
  gender?: string | null
  dob?: string | null
  weightKg?: number | null
  sterilized?: boolean
  allergies?: string | null
  healthStatus?: string | null
  history?: { status?: string }[] | null
  ownerName?: string | null
}

export interface Customer {
  id: string
  fullName: string
  phone?: string | null
  email?: string | null
  avatarUrl?: string | null
  status?: string
  petsCount?: number
  visitsCount?: number
  pets?: Pet[] | null
  note?: string | null
  lastSeenAt?: string | null
  winbackSentAt?: string | null
  monthlyReportSent?: number | null
}

export interface Page<T> {
  items?: T[]
  totalElements?: number
}

export interface RecordHistoryEntry {
  id: string
  visitDate?: string | null
  title?: string | null
  providerName?: string | null
  subjective?: string | null
  objective?: string | null
  assessment?: string | null
  plan?: string | null
  careInstructions?: string | null
  visits?: RecordHistoryEntry[] | null
}

export interface ServiceHistoryEntry {
  id: string
  date?: string | null
  type?: string | null
  status?: string | null
}
