import { portalUrl } from '../browser'
import { apiSignIn, demoAccounts, type TokenAnswer } from '../session'

/** A signed-in caller of the service's API, working in one clinic, for scenarios to set up their data. */
export interface ApiSession {
  email: string
  providerId: string
  providerName: string
  tokens: TokenAnswer
  request<T>(method: string, path: string, body?: unknown): Promise<T>
}

export function apiSession(tokens: TokenAnswer, clinic?: string): ApiSession {
  const providers = tokens.user.providers ?? []
  const provider = providers.find((p) => p.providerId === clinic) ?? providers[0]
  if (!provider) throw new Error(`${tokens.user.email} works at no clinic`)
  return {
    email: tokens.user.email,
    providerId: provider.providerId,
    providerName: provider.providerName,
    tokens,
    async request<T>(method: string, path: string, body?: unknown) {
      const response = await fetch(`${portalUrl}${path}`, {
        method,
        headers: {
          Authorization: `Bearer ${tokens.accessToken}`,
          'X-Provider-Id': provider.providerId,
          ...(body === undefined ? {} : { 'content-type': 'application/json' }),
        },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(10_000),
      })
      const text = await response.text()
      if (!response.ok) throw new Error(`${method} ${path} answered ${response.status}: ${text}`)
      return (text ? JSON.parse(text) : undefined) as T
    },
  }
}

/** Signs a demo account of the seeded clinic in over the API (accounts are the seed's; data is not). */
export async function signInAs(role: keyof typeof demoAccounts, clinic?: string): Promise<ApiSession> {
  return apiSession(await apiSignIn(demoAccounts[role]), clinic)
}

let counter = 0

/** A text no other scenario (and no earlier run against the same service) has used. */
export function unique(prefix: string): string {
  counter += 1
  return `${prefix}${Date.now().toString(36)}${counter}`
}

/** A phone number of 10 digits that no other scenario has used. */
export function uniquePhone(): string {
  counter += 1
  return `09${String((Date.now() * 100 + counter) % 100_000_000).padStart(8, '0')}`
}
