import type { Id } from './common'

export type ServiceCategory = 'CHECKUP' | 'VACCINE' | 'GROOMING' | 'BOARDING' | 'LAB_TEST' | 'HOME_VISIT' | 'TRANSPORT' | 'OTHER'
export type PriceType = 'FIXED' | 'FROM' | 'CONTACT'

/** One catalogue template or custom service, with the clinic's configuration when it has one. */
export interface Service {
  serviceId: Id
  /** Null while a template is not configured. */
  providerServiceId?: Id | null
  name: string
  description?: string | null
  category: ServiceCategory | string
  configured: boolean
  custom: boolean
  price?: number | null
  priceType?: PriceType | string | null
  durationMinutes?: number | null
  /** A fraction: 0.1 is 10 %. */
  commissionRate?: number | null
  isActive?: boolean | null
}

export interface ServiceTerms {
  price: number
  priceType: PriceType | string | null
  durationMinutes: number | null
  commissionRate: number
  isActive: boolean
}

/** Activates a template or edits the clinic's configuration of it. */
export interface ServiceConfiguration extends ServiceTerms {
  serviceId: Id
}

export interface CustomService extends ServiceTerms {
  name: string
  description: string
  category: ServiceCategory | string
}
