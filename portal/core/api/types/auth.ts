export type StaffRole = 'OWNER' | 'VET' | 'RECEPTIONIST' | 'STAFF'

export interface ProviderMembership {
  providerId: string
  providerName: string
  staffRole: StaffRole | string
}

export interface AuthUser {
  id?: string
  fullName: string
  email: string
  phone?: string | null
  avatarUrl?: string | null
  providers?: ProviderMembership[] | null
}

/** The answer of every sign-in, invitation acceptance and token renewal. */
export interface TokenAnswer {
  accessToken: string
  refreshToken: string
  user: AuthUser
}

export interface InvitePreview {
  providerName: string
  email: string
  staffRole: string
  valid: boolean
}
