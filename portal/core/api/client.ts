import { ApiError, isNoAnswer } from './ApiError'
import { joinUrl, withQuery, type QueryMap } from './query'
import type { TokenAnswer } from './types/auth'

export interface CallOptions {
  /** Query parameters merged into the query map (for GET) or the only query (other methods). */
  params?: QueryMap
  headers?: Record<string, string>
  /** How long the call may take in all; by default 30 s, longer for an upload by its size. */
  deadlineMs?: number
  /** Stops the call when the caller gives up on it (a download the user cancelled). */
  signal?: AbortSignal
  /**
   * Answers the fetch Response itself once its header is in, the body unread, for a download read
   * as it arrives; the deadline then covers the wait for the header only. Failures stay ApiErrors.
   */
  stream?: boolean
}

export type CallFunction = <T>(method: string, path: string, payload?: unknown, options?: CallOptions) => Promise<T>

export interface Transport {
  call: CallFunction
  /**
   * Renews the session's tokens now, for a caller that holds the access token outside HTTP (the
   * live channel) and knows it has run out. Shares the one refresh in flight, like a 401 does.
   */
  renewSession(): Promise<void>
}

/** Where the transport reads the session it carries and reports what became of it. */
export interface SessionSource {
  /** Authorization and X-Provider-Id as they stand at this moment. */
  headers(): Record<string, string>
  refreshToken(): string | null
  /** A refresh succeeded: the new pair and user are the session from now on. */
  renewed(answer: TokenAnswer): void
  /** A refresh failed: the signed-in state is over. */
  ended(): void
  /** The service refused a request of the current clinic (403); the membership may be gone. */
  refused(): void
}

export interface TransportDeps {
  baseUrl: string
  fetch: typeof fetch
  session: SessionSource
  /** The deadline of a call without a body to upload; 30 s unless a test shortens it. */
  deadlineMs?: number
}

interface PreparedRequest {
  method: string
  url: string
  /** The caller's own headers; the session's are added each time the request is sent. */
  headers: Record<string, string>
  body?: BodyInit
  /** False only for the refresh, which carries no session headers. */
  carriesSession: boolean
  /** Aborts the request when its call ran out of time. */
  signal: AbortSignal
  stream?: boolean
}

type Outcome = { response: Response } | { failure: unknown }

const bodyMethods = new Set(['POST', 'PUT', 'PATCH', 'DELETE'])
const repeatStatuses = new Set([408, 409, 425, 429, 500, 502, 503, 504])
const emptyStatuses = new Set([101, 204, 205, 304])
const refreshPath = '/api/v1/auth/refresh'
const defaultDeadlineMs = 30_000
// An upload is given its size at a slow clinic line's pace on top of the usual deadline.
const slowUploadBytesPerSecond = 50_000
const authPaths = '/api/v1/auth/'

/** The failure a call that ran out of time reports, as the cause of its no-answer error. */
export class DeadlineExceeded extends Error {
  constructor(readonly deadlineMs: number) {
    super(`no answer within ${deadlineMs} ms`)
    this.name = 'DeadlineExceeded'
  }
}

function uploadBytes(body: BodyInit | undefined): number {
  if (body instanceof Blob) return body.size
  if (body instanceof FormData) {
    let bytes = 0
    for (const [, value] of body.entries()) bytes += value instanceof Blob ? value.size : value.length
    return bytes
  }
  return 0
}

/**
 * Runs `work` with a signal that aborts after `ms`; whatever fails once the time is up fails as
 * a call that got no answer, like a dropped network.
 */
async function withDeadline<T>(ms: number, method: string, url: string, work: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController()
  const timer = setTimeout(() => controller.abort(new DeadlineExceeded(ms)), ms)
  try {
    return await work(controller.signal)
  } catch (error) {
    if (controller.signal.aborted) throw new ApiError({ method, url, cause: controller.signal.reason })
    throw error
  } finally {
    clearTimeout(timer)
  }
}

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
 * The portal's one HTTP transport: addressing, the session's headers at send time, decoding,
 * one repetition for body-less requests, and the single shared token refresh on 401.
 */
export function createTransport(deps: TransportDeps): Transport {
  const base = deps.baseUrl || '/api'
  const deadlineMs = deps.deadlineMs ?? defaultDeadlineMs
  let refreshInFlight: Promise<void> | undefined

  async function attempt(request: PreparedRequest): Promise<Outcome> {
    try {
      // Read now, not when the call began: a repetition or a request sent after a renewal or a
      // clinic switch carries the token and clinic of this moment.
      const headers = request.carriesSession ? { ...request.headers, ...deps.session.headers() } : request.headers
      const response = await deps.fetch(request.url, { method: request.method, headers, body: request.body, signal: request.signal })
      return { response }
    } catch (failure) {
      return { failure }
    }
  }

  async function send(request: PreparedRequest): Promise<Outcome> {
    const first = await attempt(request)
    // A call that ran out of time is not sent again: the time was the call's, not the attempt's.
    const repeatable = !bodyMethods.has(request.method) && !request.signal.aborted
    if (repeatable && ('failure' in first || repeatStatuses.has(first.response.status))) return attempt(request)
    return first
  }

  async function settle(request: PreparedRequest, outcome: Outcome): Promise<unknown> {
    if ('failure' in outcome) throw new ApiError({ method: request.method, url: request.url, cause: outcome.failure })
    const { response } = outcome
    if (request.stream && response.ok) return response
    const data = await decode(request.method, response)
    if (response.status >= 400 && response.status <= 599) {
      throw new ApiError({ method: request.method, url: request.url, status: response.status, statusText: response.statusText, data })
    }
    return data
  }

  async function refresh(refreshToken: string): Promise<void> {
    const url = joinUrl(base, refreshPath)
    let answered = false
    try {
      await withDeadline(deadlineMs, 'POST', url, async (signal) => {
        const request: PreparedRequest = {
          method: 'POST',
          url,
          headers: { 'content-type': 'application/json', accept: 'application/json' },
          body: JSON.stringify({ refreshToken }),
          carriesSession: false,
          signal,
        }
        const outcome = await attempt(request)
        answered = 'response' in outcome
        deps.session.renewed((await settle(request, outcome)) as TokenAnswer)
      })
    } catch (error) {
      // Only the service's refusal ends the session: an unreachable service (a restart, a
      // dropped network, an answer that never came) says nothing about the refresh token, which
      // is tried again later.
      if (answered && !isNoAnswer(error)) deps.session.ended()
      throw error
    }
  }

  function sharedRefresh(refreshToken: string): Promise<void> {
    refreshInFlight ??= refresh(refreshToken).finally(() => {
      refreshInFlight = undefined
    })
    return refreshInFlight
  }

  async function renewSession(): Promise<void> {
    const refreshToken = deps.session.refreshToken()
    if (refreshToken) await sharedRefresh(refreshToken)
  }

  async function call<T>(method: string, path: string, payload?: unknown, options: CallOptions = {}): Promise<T> {
    const verb = method.toUpperCase()
    const query: QueryMap = verb === 'GET' && payload && typeof payload === 'object' ? { ...(payload as QueryMap) } : {}
    Object.assign(query, options.params ?? {})
    const url = withQuery(joinUrl(base, path), query)
    const headers: Record<string, string> = { ...(options.headers ?? {}) }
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
    const deadline = options.deadlineMs ?? deadlineMs + (uploadBytes(body) / slowUploadBytesPerSecond) * 1000
    return withDeadline(deadline, verb, url, async (deadlineSignal) => {
      const signal = options.signal ? AbortSignal.any([deadlineSignal, options.signal]) : deadlineSignal
      const request: PreparedRequest = { method: verb, url, headers, body, carriesSession: true, signal, stream: options.stream }
      const outcome = await send(request)
      if ('response' in outcome && outcome.response.status === 401 && !url.includes(refreshPath)) {
        const refreshToken = deps.session.refreshToken()
        if (refreshToken) {
          await sharedRefresh(refreshToken)
          // Sent again with the renewed token the session now holds; a second 401 is final.
          return (await settle(request, await send(request))) as T
        }
      }
      if ('response' in outcome && outcome.response.status === 403 && !url.includes(authPaths)) deps.session.refused()
      return (await settle(request, outcome)) as T
    })
  }

  return { call, renewSession }
}
