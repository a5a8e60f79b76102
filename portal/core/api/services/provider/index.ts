import type { CallFunction } from '../../client'
import { customerOperations } from './customers'
import { profileOperations } from './profile'
import { recordOperations } from './records'
import { reportOperations } from './reports'
import { reviewOperations } from './reviews'
import { searchOperations } from './search'
import { serviceOperations } from './services'

/** The `provider` group, composed from one module per resource of the clinic. */
export function providerService(call: CallFunction) {
  return {
    ...profileOperations(call),
    ...customerOperations(call),
    ...recordOperations(call),
    ...serviceOperations(call),
    ...reviewOperations(call),
    ...reportOperations(call),
    ...searchOperations(call),
  }
}
