import { portalUrl } from '../browser'
import type { ApiSession } from './api'

/**
 * The owners' app, stood in for by the service's development routes: redeeming a claim code,
 * writing to the clinic and opening or closing the app. Each answers what the service did.
 */
async function ownerApp<T>(path: string, body: unknown): Promise<T | undefined> {
  const response = await fetch(`${portalUrl}/dev/owner/${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(10_000),
  })
  const text = await response.text()
  if (!response.ok) throw new Error(`/dev/owner/${path} answered ${response.status}: ${text}`)
  return text ? (JSON.parse(text) as T) : undefined
}

/** The walk-in record passes to the app account of `email`, as when the owner scans the clinic's QR code. */
export async function claimCustomer(api: ApiSession, customerId: string, email: string): Promise<void> {
  const { token } = await api.request<{ token: string }>('POST', `/api/v1/provider/customers/${customerId}/claim-token`)
  await ownerApp('claim', { token, email })
}

export interface OwnerMessage { id: string; customerId: string; content: string | null; createdAt: string }

export async function ownerWrites(api: ApiSession, customerId: string, message: { content?: string; imageUrl?: string }): Promise<OwnerMessage> {
  return (await ownerApp<OwnerMessage>('messages', { customerId, providerId: api.providerId, ...message }))!
}

export async function ownerAppOpen(customerId: string, online: boolean): Promise<void> {
  await ownerApp('presence', { customerId, online })
}
