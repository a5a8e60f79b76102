import { runtimeConfig } from '@/core/config/runtimeConfig'
import { storedSession } from '@/core/session/storage'
import { createTransport, type CallFunction, type Transport, type TransportDeps } from './client'
import { appointmentService } from './services/appointment'
import { authService } from './services/auth'
import { careGuideService } from './services/careGuide'
import { chatService } from './services/chat'
import { deviceTokenService } from './services/deviceToken'
import { inventoryService } from './services/inventory'
import { notificationService } from './services/notification'
import { providerService } from './services/provider'
import { reminderService } from './services/reminder'
import { staffService } from './services/staff'

export { actionFailureText, ApiError, errorMessage, errorStatus, failureText, isNoAnswer, serverMessage } from './ApiError'
export type { CallFunction, CallOptions, SessionSource } from './client'
export type { QueryMap } from './query'

/** The ten service groups over one transport. */
export function apiGroups(call: CallFunction) {
  return {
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

export type ApiGroups = ReturnType<typeof apiGroups>
export type ApiClient = ApiGroups & Transport

/** Without a session of its own, a client carries the stored session. */
export function createApiClient(deps: Omit<TransportDeps, 'session'> & Partial<Pick<TransportDeps, 'session'>>): ApiClient {
  const transport = createTransport({ session: storedSession, ...deps })
  return { ...transport, ...apiGroups(transport.call) }
}

let instance: ApiClient | undefined

/** The one client of the portal, created from the runtime configuration on first use. */
export function useApi(): ApiClient {
  instance ??= createApiClient({
    baseUrl: runtimeConfig().apiBaseUrl,
    fetch: (...args) => globalThis.fetch(...args),
  })
  return instance
}

/** Tests swap in a client (a real one over a fake network, or `fakeApi`). */
export function setApi(client: ApiClient | undefined) {
  instance = client
}
