import type { Id, Timestamp } from './common'
import type { StaffRole } from './auth'

export interface StaffMember {
  /** The membership in this clinic: the key for role change and removal. */
  staffId: Id
  /** The person's account: what an appointment is assigned to. */
  userId: Id
  fullName: string
  email: string
  staffRole: StaffRole | string
  avatarUrl?: string | null
}

export interface StaffInvite {
  id: Id
  email: string
  staffRole: StaffRole | string
  expiresAt?: Timestamp | null
  /** The secret part of the invitation link. */
  token: string
}

/** What the service answers an invitation with: the pending invitation and whether it was e-mailed. */
export interface InviteAnswer extends StaffInvite {
  emailSent?: boolean
}
