import type { Id, Timestamp } from './common'

export interface Review {
  id?: Id
  /** 1..5 stars. */
  rating: number
  authorName?: string | null
  authorAvatarUrl?: string | null
  petName?: string | null
  comment?: string | null
  appointmentId?: Id | null
  appointmentAt?: Timestamp | null
  createdAt: Timestamp
}
