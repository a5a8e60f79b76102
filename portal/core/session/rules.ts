import type { AuthUser } from '@/core/api/types'

/**
 * The clinic to work in after the user record changed: a stored choice survives while it is
 * still one of the user's clinics; a user without clinics keeps whatever was chosen.
 */
export function chooseProviderId(current: string | null, user: AuthUser | null): string | null {
  const ids = (user?.providers ?? []).map((entry) => entry.providerId)
  if (ids.length === 0) return current
  if (!current || !ids.includes(current)) return ids[0]
  return current
}

/**
 * An in-portal path to return to after sign-in. Anything that a browser could read as another
 * host ("//host", "/\host") or a full URL is refused.
 */
export function safeRedirect(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined
  if (!value.startsWith('/') || value.startsWith('//') || value.startsWith('/\\')) return undefined
  return value
}

/** Signed-out users may open only the sign-in screen and invitation links. */
export function isPublicPath(path: string): boolean {
  return path === '/login' || path.startsWith('/invite/')
}
