import type { CallFunction } from '../../client'
import type { Provider, ProviderProfileUpdate, WorkingHours } from '../../types/provider'
import { fileForm } from '../request'

/** The clinic's own record, its weekly hours and its logo; each answers the updated record. */
export function profileOperations(call: CallFunction) {
  return {
    getProviderProfile: () => call<Provider>('GET', '/api/v1/provider'),
    updateProviderProfile: (body: ProviderProfileUpdate) => call<Provider>('PATCH', '/api/v1/provider', body),
    /** The seven days, Monday first. */
    updateProviderWorkingHours: (days: WorkingHours) => call<Provider>('PUT', '/api/v1/provider/working-hours', days),
    uploadProviderLogo: (file: Blob, fileName?: string) =>
      call<Provider>('POST', '/api/v1/provider/logo', fileForm(file, fileName)),
  }
}
