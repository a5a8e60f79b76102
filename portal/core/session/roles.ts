import type { AuthUser } from '@/core/api/types'

const shortLabels: Record<string, string> = {
  OWNER: 'Chủ phòng khám',
  VET: 'Bác sĩ',
  RECEPTIONIST: 'Lễ tân',
  STAFF: 'Nhân viên',
}

const staffScreenLabels: Record<string, string> = {
  OWNER: 'Chủ phòng khám (Owner)',
  VET: 'Bác sĩ (Vet)',
  RECEPTIONIST: 'Lễ tân (Receptionist)',
  STAFF: 'Nhân viên (Staff)',
}

/** The short role label; a role the portal does not know is shown as the server sent it. */
export function roleLabel(role: string): string {
  return shortLabels[role] ?? role
}

export function staffRoleLabel(role: string): string {
  return staffScreenLabels[role] ?? role
}

/** The user's role in the given clinic, or undefined when the user is not a member of it. */
export function roleIn(user: AuthUser | null | undefined, providerId: string | null | undefined): string | undefined {
  if (!user || !providerId) return undefined
  return user.providers?.find((entry) => entry.providerId === providerId)?.staffRole
}

export function isOwner(user: AuthUser | null | undefined, providerId: string | null | undefined): boolean {
  return roleIn(user, providerId) === 'OWNER'
}
