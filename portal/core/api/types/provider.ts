import type { Id } from './common'

export interface WorkingDay {
  /** Monday = 1 … Sunday = 7. */
  dayOfWeek: number
  isClosed: boolean
  openTime: string | null
  closeTime: string | null
  lunchStart: string | null
  lunchEnd: string | null
  /** Entries may carry further fields; the editor keeps them and sends them back. */
  [extra: string]: unknown
}

export type WorkingHours = WorkingDay[]

export type ProviderType =
  | 'VET_CLINIC' | 'SPA_GROOMING' | 'BOARDING' | 'TRANSPORT' | 'DOG_WALKING' | 'HOME_VET' | 'PET_SHOP' | 'RESCUE_ORG' | 'OTHER'

/** The clinic record, as every clinic profile endpoint answers it. */
export interface Provider {
  id?: Id
  name?: string | null
  email?: string | null
  phone?: string | null
  taxCode?: string | null
  address?: string | null
  province?: string | null
  district?: string | null
  latitude?: number | null
  longitude?: number | null
  logoUrl?: string | null
  isVerified?: boolean | null
  providerType?: ProviderType | string | null
  workingHoursSchedule?: WorkingHours | null
  /** "HH:MM"; the calendar's overall daily range. */
  workingHoursStart?: string | null
  workingHoursEnd?: string | null
}

export interface ProviderProfileUpdate {
  name: string
  email: string
  phone: string
  taxCode: string
  address: string
  province: string
  district: string
  latitude: number | null
  longitude: number | null
}
