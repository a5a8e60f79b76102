import type { CallFunction } from '../client'

export function deviceTokenService(call: CallFunction) {
  return {
    register: (token: string, platform = 'WEB') => call<void>('POST', '/api/v1/device-tokens', { token, platform }),
    unregister: (token: string) => call<void>('POST', '/api/v1/device-tokens/unregister', { token }),
  }
}
