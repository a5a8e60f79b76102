import { runtimeConfig } from '@/core/config/runtimeConfig'
import { createTransport, type CallFunction, type TransportDeps } from './client'
import { authService } from './services/auth'
import {
  appointmentService, careGuideService, chatService, deviceTokenService, inventoryService,
  notificationService, providerService, reminderService, staffService,
} from './services/groups'

export { ApiError, errorMessage, errorStatus, failureText, serverMessage } from './ApiError'
export { storageKeys, type CallFunction, type CallOptions } from './client'
export type { QueryMap } from './query'

let sessionEndedHandler: () => void = () => {}

/** The session module installs what a failed token refresh must do to the signed-in state. */
export function onSessionEnded(handler: () => void) {
  sessionEndedHandler = handler
}

/** Without its own `onSessionEnded`, a client tells the handler the session module installed. */
export function createApiClient(deps: Omit<TransportDeps, 'onSessionEnded'> & Partial<Pick<TransportDeps, 'onSessionEnded'>>) {
  const call: CallFunction = createTransport({ onSessionEnded: () => sessionEndedHandler(), ...deps })
  return {
    call,
    auth: authService(call),
    appointment: appointmentService(call),
    reminder: reminderService(call),
    provider: providerService(call),
    chat: chatService(call),
    deviceToken: deviceTokenService(call),
    notification: notificationService(call),
    careGuide: careGuideService(call),
    inventory: inventoryService(call),
    staff: staffService(call),
  }
}

export type ApiClient = ReturnType<typeof createApiClient>

let instance: ApiClient | undefined

/** The one client of the portal, created from the runtime configuration on first use. */
export function useApi(): ApiClient {
  instance ??= createApiClient({
    baseUrl: runtimeConfig().apiBaseUrl,
    fetch: (...args) => globalThis.fetch(...args),
    storage: globalThis.localStorage,
  })
  return instance
}

/** Tests swap in a client over a fake network. */
export function setApi(client: ApiClient | undefined) {
  instance = client
}
