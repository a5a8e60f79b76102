import { describe, expect, it, vi } from 'vitest'
import { connectToken, tokenExpiry, type TokenSource } from './connectToken'

const now = 1_800_000_000
const jwt = (claims: object) => `h.${btoa(JSON.stringify(claims)).replace(/=+$/, '').replace(/\+/g, '-').replace(/\//g, '_')}.s`

/** A session holding `held`; renewal hands out "renewed", or fails as `renewal` says. */
function source(held: string | null, renewal: 'ok' | 'unreachable' | 'refused' = 'ok') {
  let token = held
  const renew = vi.fn(async () => {
    if (renewal === 'unreachable') throw new Error('fetch failed')
    if (renewal === 'refused') {
      token = null
      throw new Error('401')
    }
    token = 'renewed'
  })
  const tokens: TokenSource = { token: () => token, renew }
  return { tokens, renew }
}

describe('the token a live connection presents', () => {
  it('reads the expiry the service wrote into the token', () => {
    expect(tokenExpiry(jwt({ sub: 'u', exp: now }))).toBe(now)
    // Bytes beyond ASCII in the payload take the URL-safe alphabet.
    expect(tokenExpiry(jwt({ sub: 'ÿþ?>', exp: 7 }))).toBe(7)
    expect(tokenExpiry(jwt({ sub: 'u' }))).toBeNull()
    expect(tokenExpiry('not-a-jwt')).toBeNull()
    expect(tokenExpiry('h.%%%.s')).toBeNull()
  })

  it.each([
    ['a token with time left', jwt({ exp: now + 600 }), false, 'ok', false, 'self'],
    ['a token with no expiry it names', 'opaque', false, 'ok', false, 'self'],
    ['an expired token', jwt({ exp: now - 1 }), false, 'ok', true, 'renewed'],
    ['a token about to run out', jwt({ exp: now + 2 }), false, 'ok', true, 'renewed'],
    ['a token the broker refused, by the clock of this machine still good', jwt({ exp: now + 600 }), true, 'ok', true, 'renewed'],
    ['an expired token while the service is unreachable: kept for the next try', jwt({ exp: now - 1 }), false, 'unreachable', true, 'self'],
    ['an expired token whose renewal is refused: the session is over', jwt({ exp: now - 1 }), false, 'refused', true, null],
  ] as const)('%s', async (_, held, refused, renewal, renews, expected) => {
    const { tokens, renew } = source(held, renewal)
    expect(await connectToken(tokens, refused, now)).toBe(expected === 'self' ? held : expected)
    expect(renew).toHaveBeenCalledTimes(renews ? 1 : 0)
  })

  it('asks for nothing without a session', async () => {
    const { tokens, renew } = source(null)
    expect(await connectToken(tokens, true, now)).toBeNull()
    expect(renew).not.toHaveBeenCalled()
  })
})
