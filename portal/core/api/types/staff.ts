import type { Schemas } from './common'

export type StaffMember = Schemas['StaffMember']
export type StaffInvite = Schemas['StaffInvite']
/** What the service answers an invitation with: the pending invitation and whether it was e-mailed. */
export type InviteAnswer = Schemas['InviteAnswer']
