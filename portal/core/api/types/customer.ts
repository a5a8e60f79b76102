import type { QueryOf, Schemas } from './common'

export type PetGender = Schemas['PetGender']
export type HealthStatus = Schemas['HealthStatus']
export type Pet = Schemas['Pet']
/** A pet of the clinic-wide pet list, which also names its owner. */
export type Customer = Schemas['Customer']
export type CustomerQuery = QueryOf<'/api/v1/provider/customers'>
export type NewCustomer = Schemas['NewCustomer']
export type NewPet = Schemas['NewPet']
export type PetCorrection = Schemas['PetCorrection']
/** The QR code carries exactly `token`. */
export type ClaimToken = Schemas['ClaimToken']
/** One appointment of a pet's service history. */
export type ServiceHistoryEntry = Schemas['ServiceHistoryEntry']
