/** A token this close to its end is renewed before connecting: the connection must open with it. */
export const renewalMarginSeconds = 5

export interface TokenSource {
  /** The session's access token as it stands now. */
  token(): string | null
  /** Renews the tokens (one refresh at a time, shared with HTTP); a refusal ends the session. */
  renew(): Promise<void>
}

/** When an access token (a JWT) runs out, in seconds since 1970; null when it names no time. */
export function tokenExpiry(token: string): number | null {
  const payload = token.split('.')[1]
  if (!payload) return null
  try {
    const json = atob(payload.replace(/-/g, '+').replace(/_/g, '/'))
    const exp: unknown = (JSON.parse(json) as { exp?: unknown }).exp
    return typeof exp === 'number' ? exp : null
  } catch {
    return null
  }
}

/**
 * The token a (re)connect presents: the current one, renewed first when it has run out (by
 * its own expiry, or because the broker refused it, which also covers a clock that differs
 * from the service's). A renewal that fails leaves whatever the session holds then — nothing
 * once the session has ended — and the next attempt asks again.
 */
export async function connectToken(source: TokenSource, refused: boolean, nowSeconds: number): Promise<string | null> {
  const current = source.token()
  if (!current) return null
  const expiry = tokenExpiry(current)
  const expired = expiry !== null && expiry - renewalMarginSeconds <= nowSeconds
  if (!refused && !expired) return current
  try {
    await source.renew()
  } catch (error) {
    console.warn('Access token not renewed for the live channel:', error)
  }
  return source.token()
}
