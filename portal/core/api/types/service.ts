import type { Schemas } from './common'

export type ServiceCategory = Schemas['ServiceCategory']
export type PriceType = Schemas['PriceType']
/** One catalogue template or custom service, with the clinic's configuration when it has one. */
export type Service = Schemas['Service']
/** Activates a template or edits the clinic's configuration of it. */
export type ServiceConfiguration = Schemas['ServiceConfiguration']
export type ServiceTerms = Omit<ServiceConfiguration, 'serviceId'>
export type CustomService = Schemas['CustomService']
