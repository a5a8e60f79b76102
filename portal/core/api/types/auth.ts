import type { Schemas } from './common'

export type StaffRole = Schemas['StaffRole']
export type ProviderMembership = Schemas['ProviderMembership']
export type AuthUser = Schemas['AuthUser']
/** The answer of every sign-in, invitation acceptance and token renewal. */
export type TokenAnswer = Schemas['TokenAnswer']
export type InvitePreview = Schemas['InvitePreview']
