import type { CallFunction } from '../client'
import type { Id } from '../types/common'
import type { StaffRole } from '../types/auth'
import type { InviteAnswer, StaffInvite, StaffMember } from '../types/staff'
import { enc } from './request'

export function staffService(call: CallFunction) {
  return {
    listStaff: () => call<StaffMember[]>('GET', '/api/v1/provider/staff'),
    /** The pending ones. */
    listInvites: () => call<StaffInvite[]>('GET', '/api/v1/provider/staff/invites'),
    inviteStaff: (email: string, staffRole: StaffRole | string) =>
      call<InviteAnswer>('POST', '/api/v1/provider/staff/invite', { email, staffRole }),
    revokeInvite: (id: Id) => call<void>('DELETE', `/api/v1/provider/staff/invites/${enc(id)}`),
    updateStaffRole: (staffId: Id, staffRole: StaffRole | string) =>
      call<void>('PATCH', `/api/v1/provider/staff/${enc(staffId)}/role`, { staffRole }),
    removeStaff: (staffId: Id) => call<void>('DELETE', `/api/v1/provider/staff/${enc(staffId)}`),
  }
}
