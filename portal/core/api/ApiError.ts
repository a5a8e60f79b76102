/** The one failure shape of the API client: an HTTP answer from 400 to 599, or no answer at all. */
export class ApiError extends Error {
  readonly status?: number
  readonly statusCode?: number
  readonly statusText?: string
  readonly statusMessage?: string
  readonly data?: unknown
  override readonly cause?: unknown

  constructor(init: {
    method: string
    url: string
    status?: number
    statusText?: string
    data?: unknown
    cause?: unknown
  }) {
    const answer = init.status === undefined ? '<no response>' : `${init.status} ${init.statusText ?? ''}`
    const causeText = init.cause === undefined ? '' : ` ${causeMessage(init.cause)}`
    super(`[${init.method.toUpperCase()}] "${init.url}": ${answer}${causeText}`)
    this.name = 'ApiError'
    this.status = init.status
    this.statusCode = init.status
    this.statusText = init.status === undefined ? undefined : init.statusText ?? ''
    this.statusMessage = this.statusText
    this.data = init.data
    this.cause = init.cause
  }
}

function causeMessage(cause: unknown): string {
  if (cause instanceof Error) return cause.message
  return String(cause)
}

/** The server's own reason when the error body carries one as its `message` member. */
export function serverMessage(error: unknown): string | undefined {
  if (error instanceof ApiError && error.data && typeof error.data === 'object') {
    const message = (error.data as { message?: unknown }).message
    if (typeof message === 'string' && message !== '') return message
  }
  return undefined
}

/** What a screen shows for a failure: the error's message, else the screen's fallback text. */
export function errorMessage(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    const message = (error as { message: string }).message
    if (message) return message
  }
  return fallback
}

/** For failures whose answer speaks to staff: the server's own reason first, then as `errorMessage`. */
export function failureText(error: unknown, fallback: string): string {
  return serverMessage(error) ?? errorMessage(error, fallback)
}

/** The request got no answer at all: the network dropped it, or it ran past its deadline. */
export function isNoAnswer(error: unknown): boolean {
  return error instanceof ApiError && error.status === undefined
}

/**
 * What staff read when an action failed: the service's own reason, else the action's text —
 * saying so when the service could not be reached, since then nothing was changed.
 */
export function actionFailureText(error: unknown, fallback: string): string {
  const reason = serverMessage(error)
  if (reason) return reason
  if (isNoAnswer(error)) return `${fallback}: không kết nối được máy chủ. Vui lòng kiểm tra mạng rồi thử lại.`
  return fallback
}

/** The HTTP status of a failure, reading `statusCode` first. */
export function errorStatus(error: unknown): number | undefined {
  if (error && typeof error === 'object') {
    const { statusCode, status } = error as { statusCode?: unknown; status?: unknown }
    if (typeof statusCode === 'number') return statusCode
    if (typeof status === 'number') return status
  }
  return undefined
}
