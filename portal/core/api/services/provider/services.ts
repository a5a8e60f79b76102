import type { CallFunction } from '../../client'
import type { Id } from '../../types/common'
import type { CustomService, Service, ServiceConfiguration } from '../../types/service'
import { enc } from '../request'

/**
 * The clinic's services. Status and deletion address the clinic's configuration
 * (`providerServiceId`); editing a custom service addresses the catalogue entry (`serviceId`).
 */
export function serviceOperations(call: CallFunction) {
  return {
    getProviderServices: () => call<Service[]>('GET', '/api/v1/provider/services'),
    upsertProviderService: (body: ServiceConfiguration) => call<void>('PUT', '/api/v1/provider/services', body),
    setProviderServiceStatus: (providerServiceId: Id, isActive: boolean) =>
      call<void>('PATCH', `/api/v1/provider/services/${enc(providerServiceId)}/status`, { isActive }),
    deleteProviderService: (providerServiceId: Id) => call<void>('DELETE', `/api/v1/provider/services/${enc(providerServiceId)}`),
    createCustomProviderService: (body: CustomService) => call<void>('POST', '/api/v1/provider/services/custom', body),
    updateCustomProviderService: (serviceId: Id, body: CustomService) =>
      call<void>('PUT', `/api/v1/provider/services/custom/${enc(serviceId)}`, body),
  }
}
