import { devIdToken, type TokenAnswer } from '../session'
import { portalUrl } from '../browser'
import { apiSession, unique, type ApiSession } from './api'

export type StaffRole = 'OWNER' | 'VET' | 'RECEPTIONIST' | 'STAFF'

export interface CreatedInvite { id: string; email: string; staffRole: string; token: string }

/** A pending invitation of the owner's clinic for a new address. */
export async function inviteStaff(owner: ApiSession, options: { email?: string; staffRole?: StaffRole } = {}): Promise<CreatedInvite> {
  return owner.request<CreatedInvite>('POST', '/api/v1/provider/staff/invite', {
    email: options.email ?? `${unique('nhanvien.')}@example.vn`,
    staffRole: options.staffRole ?? 'STAFF',
  })
}

/** A new member of the owner's clinic: invited, then accepted with that person's own sign-in. */
export async function addStaffMember(owner: ApiSession, staffRole: StaffRole = 'STAFF'): Promise<ApiSession> {
  const invite = await inviteStaff(owner, { staffRole })
  const response = await fetch(`${portalUrl}/api/v1/auth/staff-invites/accept`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ token: invite.token, idToken: await devIdToken(invite.email) }),
    signal: AbortSignal.timeout(10_000),
  })
  if (!response.ok) throw new Error(`accepting the invitation of ${invite.email} failed: ${response.status} ${await response.text()}`)
  return apiSession((await response.json()) as TokenAnswer, owner.providerId)
}
