import { ApiError } from './ApiError'
import { joinUrl, withQuery, type QueryMap } from './query'

export const storageKeys = {
  token: 'auth_token',
  refreshToken: 'auth_refresh_token',
  user: 'auth_user',
  providerId: 'current_provider_id',
} as const

export interface CallOptions {
  /** Query parameters merged into the query map (for GET) or the only query (other methods). */
  params?: QueryMap
  headers?: Record<string, string>
}

export type CallFunction = <T>(method: string, path: string, payload?: unknown, options?: CallOptions) => Promise<T>

export interface TransportDeps {
  baseUrl: string
  fetch: typeof fetch
  storage: Storage
  /** Told when a failed token refresh has ended the session, after the stored keys are gone. */
  onSessionEnded: () => void
}

interface PreparedRequest {
  method: string
  url: string
  headers: Record<string, string>
  body?: BodyInit
}

type Outcome = { response: Response } | { failure: unknown }

const bodyMethods = new Set(['POST', 'PUT', 'PATCH', 'DELETE'])
const repeatStatuses = new Set([408, 409, 425, 429, 500, 502, 503, 504])
const emptyStatuses = new Set([101, 204, 205, 304])
const refreshPath = '/api/v1/auth/refresh'

function hasHeader(headers: Record<string, string>, name: string) {
  return Object.keys(headers).some((key) => key.toLowerCase() === name)
}

function mediaType(response: Response): string | undefined {
  const header = response.headers.get('content-type')
  if (!header) return undefined
  return header.split(';')[0].trim().toLowerCase()
}

async function decode(method: string, response: Response): Promise<unknown> {
  if (emptyStatuses.has(response.status) || method === 'HEAD' || response.body === null) return undefined
  const type = mediaType(response)
  if (type === undefined || type === 'application/json' || /^application\/[^/]*\+json$/.test(type)) {
    const text = await response.text()
    if (text === '') return ''
    try {
      return JSON.parse(text)
    } catch {
      return text
    }
  }
  if (type === 'text/event-stream') return response.body
  if (type.startsWith('text/') || ['image/svg', 'application/xml', 'application/xhtml', 'application/html'].some((t) => type.startsWith(t))) {
    return response.text()
  }
  return response.blob()
}

/**
 * The portal's one HTTP transport: addressing, headers from storage at send time, decoding,
 * one repetition for body-less requests, and the single shared token refresh on 401.
 */
export function createTransport(deps: TransportDeps): CallFunction {
  const base = deps.baseUrl || '/api'
  let refreshInFlight: Promise<string> | undefined

  function sessionHeaders(): Record<string, string> {
    const headers: Record<string, string> = {}
    const token = deps.storage.getItem(storageKeys.token)
    const providerId = deps.storage.getItem(storageKeys.providerId)
    if (token) headers.Authorization = `Bearer ${token}`
    if (providerId) headers['X-Provider-Id'] = providerId
    return headers
  }

  async function attempt(request: PreparedRequest): Promise<Outcome> {
    try {
      const response = await deps.fetch(request.url, { method: request.method, headers: request.headers, body: request.body })
      return { response }
    } catch (failure) {
      return { failure }
    }
  }

  async function send(request: PreparedRequest): Promise<Outcome> {
    const first = await attempt(request)
    const repeatable = !bodyMethods.has(request.method)
    if (repeatable && ('failure' in first || repeatStatuses.has(first.response.status))) return attempt(request)
    return first
  }

  async function settle(request: PreparedRequest, outcome: Outcome): Promise<unknown> {
    if ('failure' in outcome) throw new ApiError({ method: request.method, url: request.url, cause: outcome.failure })
    const { response } = outcome
    const data = await decode(request.method, response)
    if (response.status >= 400 && response.status <= 599) {
      throw new ApiError({ method: request.method, url: request.url, status: response.status, statusText: response.statusText, data })
    }
    return data
  }

  async function refresh(refreshToken: string): Promise<string> {
    const request: PreparedRequest = {
      method: 'POST',
      url: joinUrl(base, refreshPath),
      headers: { 'content-type': 'application/json', accept: 'application/json' },
      body: JSON.stringify({ refreshToken }),
    }
    try {
      const answer = (await settle(request, await attempt(request))) as { accessToken: string; refreshToken: string; user: unknown }
      deps.storage.setItem(storageKeys.token, answer.accessToken)
      deps.storage.setItem(storageKeys.refreshToken, answer.refreshToken)
      deps.storage.setItem(storageKeys.user, JSON.stringify(answer.user))
      return answer.accessToken
    } catch (error) {
      deps.storage.removeItem(storageKeys.token)
      deps.storage.removeItem(storageKeys.refreshToken)
      deps.storage.removeItem(storageKeys.user)
      deps.onSessionEnded()
      throw error
    }
  }

  function sharedRefresh(refreshToken: string): Promise<string> {
    refreshInFlight ??= refresh(refreshToken).finally(() => {
      refreshInFlight = undefined
    })
    return refreshInFlight
  }

  return async function call<T>(method: string, path: string, payload?: unknown, options: CallOptions = {}): Promise<T> {
    const verb = method.toUpperCase()
    const query: QueryMap = verb === 'GET' && payload && typeof payload === 'object' ? { ...(payload as QueryMap) } : {}
    Object.assign(query, options.params ?? {})
    const url = withQuery(joinUrl(base, path), query)
    const headers: Record<string, string> = { ...(options.headers ?? {}), ...sessionHeaders() }
    let body: BodyInit | undefined
    if (bodyMethods.has(verb) && payload !== undefined) {
      if (payload instanceof FormData || payload instanceof Blob || payload instanceof URLSearchParams) {
        body = payload
      } else {
        // A text is already the JSON the caller means to send.
        body = typeof payload === 'string' ? payload : JSON.stringify(payload)
        if (!hasHeader(headers, 'content-type')) headers['content-type'] = 'application/json'
        if (!hasHeader(headers, 'accept')) headers.accept = 'application/json'
      }
    }
    const request: PreparedRequest = { method: verb, url, headers, body }
    const outcome = await send(request)
    if ('response' in outcome && outcome.response.status === 401 && !url.includes(refreshPath)) {
      const refreshToken = deps.storage.getItem(storageKeys.refreshToken)
      if (refreshToken) {
        const accessToken = await sharedRefresh(refreshToken)
        // A second 401 on the renewed request is final: no chain of refreshes.
        const again: PreparedRequest = { ...request, headers: { ...request.headers, Authorization: `Bearer ${accessToken}` } }
        return (await settle(again, await send(again))) as T
      }
    }
    return (await settle(request, outcome)) as T
  }
}
