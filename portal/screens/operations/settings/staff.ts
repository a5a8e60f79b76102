import { isValidEmail } from '@/core/clinic/contactRules'
import { staffRoleLabel } from '@/core/session'
import type { StaffInvite } from '@/core/api/types'

export const roleOptions = ['OWNER', 'VET', 'RECEPTIONIST', 'STAFF'].map((value) => ({ value, label: staffRoleLabel(value) }))

export interface InviteForm {
  email: string
  staffRole: string
}

export interface InviteErrors {
  email?: string
  staffRole?: string
}

export function validateInvite(email: string, staffRole: string | null | undefined): InviteErrors {
  const errors: InviteErrors = {}
  const trimmed = email.trim()
  if (!trimmed) errors.email = 'Vui lòng nhập email'
  else if (!isValidEmail(trimmed)) errors.email = 'Email không đúng định dạng'
  if (!staffRole) errors.staffRole = 'Vui lòng chọn vai trò'
  return errors
}

/** The address an invited person opens; it leads to the invitation screen of the portal. */
export function inviteLink(origin: string, token: string): string {
  return `${origin.replace(/\/+$/, '')}/invite/${encodeURIComponent(token)}`
}

/**
 * Inside the desktop shell the portal's own origin is not one another person can open, so the
 * link then points at the service, which serves the same portal to browsers.
 */
export function inviteOrigin(location: { protocol: string; origin: string }, apiBaseUrl: string): string {
  if (location.protocol === 'http:' || location.protocol === 'https:') return location.origin
  try {
    return new URL(apiBaseUrl).origin
  } catch {
    return location.origin
  }
}

const expiryFormat = new Intl.DateTimeFormat('vi-VN', { year: 'numeric', month: 'short', day: 'numeric' })

/** The role, " · Hết hạn " and the expiry date; nothing after it for a date that cannot be read. */
export function inviteSubtitle(invite: Pick<StaffInvite, 'staffRole' | 'expiresAt'>): string {
  const date = invite.expiresAt ? new Date(invite.expiresAt) : null
  const when = date && !Number.isNaN(date.getTime()) ? expiryFormat.format(date) : ''
  return `${staffRoleLabel(invite.staffRole)} · Hết hạn ${when}`
}
