import type { CallFunction } from '../../client'
import type { Id, Page, PageQuery } from '../../types/common'
import type {
  ClaimToken, Customer, CustomerQuery, NewCustomer, NewPet, Pet, PetCorrection, ServiceHistoryEntry,
} from '../../types/customer'
import type { MedicalRecord } from '../../types/record'
import { enc } from '../request'

const firstPage: PageQuery = { page: 0, size: 10 }

/** The clinic's customers, their pets and the pets' histories. */
export function customerOperations(call: CallFunction) {
  const customer = (id: Id) => `/api/v1/provider/customers/${enc(id)}`
  const pet = (id: Id) => `/api/v1/provider/pets/${enc(id)}`
  return {
    getProviderCustomers: (query: CustomerQuery = {}) => call<Page<Customer>>('GET', '/api/v1/provider/customers', query),
    /** With `pets`. */
    getProviderCustomerById: (id: Id) => call<Customer>('GET', customer(id)),
    updateProviderCustomerNote: (id: Id, note: string) => call<Customer>('PATCH', customer(id), { note }),
    /** A walk-in (unclaimed) customer's contact facts; 409 for a claimed one or a phone taken. */
    updateProviderCustomer: (id: Id, body: NewCustomer) => call<Customer>('PATCH', customer(id), body),
    createUnclaimedCustomer: (body: NewCustomer) => call<Customer>('POST', '/api/v1/provider/customers', body),
    addPetToUnclaimedCustomer: (customerId: Id, body: NewPet) => call<Pet>('POST', `${customer(customerId)}/pets`, body),
    updateProviderPet: (customerId: Id, petId: Id, body: PetCorrection) =>
      call<Pet>('PATCH', `${customer(customerId)}/pets/${enc(petId)}`, body),
    issueClaimToken: (customerId: Id) => call<ClaimToken>('POST', `${customer(customerId)}/claim-token`),
    getPetMedicalRecordHistory: (petId: Id, query: PageQuery = firstPage) =>
      call<Page<MedicalRecord>>('GET', `${pet(petId)}/medical-record-history`, query),
    getPetServiceHistory: (petId: Id, query: PageQuery = firstPage) =>
      call<Page<ServiceHistoryEntry>>('GET', `${pet(petId)}/service-history`, query),
  }
}
