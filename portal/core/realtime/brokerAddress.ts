/**
 * The broker listens on "/ws" beside the API. An API base that is not an absolute http(s)
 * address (empty in the browser build, which the service itself serves) means "this origin".
 */
export function brokerAddress(apiBaseUrl: string | null | undefined, pageOrigin: string): string {
  const base = apiBaseUrl && apiBaseUrl.startsWith('http') ? apiBaseUrl : pageOrigin
  const socketBase = base.replace(/^http/, 'ws')
  return `${socketBase.endsWith('/') ? socketBase.slice(0, -1) : socketBase}/ws`
}

/** A missing token sends no header at all rather than an empty bearer. */
export function connectHeaders(token: string | null | undefined): Record<string, string> {
  return token ? { Authorization: `Bearer ${token}` } : {}
}
