import type { AuthUser, TokenAnswer } from '@/core/api/types'

/** The keys the session keeps in local storage; nothing else writes them. */
export const storageKeys = {
  token: 'auth_token',
  refreshToken: 'auth_refresh_token',
  user: 'auth_user',
  providerId: 'current_provider_id',
} as const

/** What the transport reports about the session it carries. */
export type SessionChange = { kind: 'renewed'; answer: TokenAnswer } | { kind: 'ended' } | { kind: 'refused' }

const local = () => globalThis.localStorage
let listener: (change: SessionChange) => void = () => {}

function writeTokens(answer: TokenAnswer) {
  local().setItem(storageKeys.token, answer.accessToken)
  local().setItem(storageKeys.refreshToken, answer.refreshToken)
  local().setItem(storageKeys.user, JSON.stringify(answer.user))
}

/**
 * The one reader and writer of the stored session. The session store writes through it and
 * listens to it; the transport reads its headers here at send time and reports renewals here,
 * so the store and the storage never tell two different stories.
 */
export const storedSession = {
  token: () => local().getItem(storageKeys.token),
  refreshToken: () => local().getItem(storageKeys.refreshToken),
  providerId: () => local().getItem(storageKeys.providerId),
  /** The cached user text, parsed by the caller (a broken one is the caller's to report). */
  userText: () => local().getItem(storageKeys.user),

  saveSignIn: writeTokens,
  saveUser(user: AuthUser) {
    local().setItem(storageKeys.user, JSON.stringify(user))
  },
  saveProviderId(id: string) {
    local().setItem(storageKeys.providerId, id)
  },
  forgetUser() {
    local().removeItem(storageKeys.user)
  },
  /** Sign-out: every key goes, the clinic choice too. */
  clear() {
    for (const key of Object.values(storageKeys)) local().removeItem(key)
  },

  /** Authorization and X-Provider-Id as they stand now; absent ones are left out. */
  headers(): Record<string, string> {
    const headers: Record<string, string> = {}
    const token = storedSession.token()
    const providerId = storedSession.providerId()
    if (token) headers.Authorization = `Bearer ${token}`
    if (providerId) headers['X-Provider-Id'] = providerId
    return headers
  },
  renewed(answer: TokenAnswer) {
    writeTokens(answer)
    listener({ kind: 'renewed', answer })
  },
  /** A failed renewal: the sign-in is gone, the clinic choice stays. */
  ended() {
    local().removeItem(storageKeys.token)
    local().removeItem(storageKeys.refreshToken)
    local().removeItem(storageKeys.user)
    listener({ kind: 'ended' })
  },
  refused() {
    listener({ kind: 'refused' })
  },
  /** The session store is the one listener; a newer store replaces an older one. */
  listen(next: (change: SessionChange) => void) {
    listener = next
  },
}
