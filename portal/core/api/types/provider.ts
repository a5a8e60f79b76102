import type { Schemas } from './common'

export type WorkingDay = Schemas['WorkingDay']
export type WorkingHours = WorkingDay[]
export type ProviderType = Schemas['ProviderType']
/** The clinic record, as every clinic profile endpoint answers it. */
export type Provider = Schemas['Provider']
export type ProviderProfileUpdate = Schemas['ProviderProfileUpdate']
