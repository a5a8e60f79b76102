export type QueryValue = string | number | boolean | null | undefined | object | readonly QueryValue[]
export type QueryMap = Record<string, QueryValue>

// Encoded like a whole URL, so ? : @ , and = stay readable; the characters that would change
// the meaning of a query string are escaped on top of that.
function encodePart(text: string, isKey: boolean): string {
  let encoded = encodeURI(text)
    .replace(/\+/g, '%2B')
    .replace(/#/g, '%23')
    .replace(/&/g, '%26')
    .replace(/\//g, '%2F')
    .replace(/%20/g, '+')
    .replace(/%7C/gi, '|')
    .replace(/%5E/gi, '^')
    .replace(/%60/g, '`')
  if (isKey) encoded = encoded.replace(/=/g, '%3D')
  return encoded
}

function entry(key: string, value: QueryValue): string[] {
  if (value === undefined) return []
  const encodedKey = encodePart(key, true)
  if (value === null || value === '') return [encodedKey]
  if (Array.isArray(value)) return value.flatMap((element: QueryValue) => entry(key, element))
  let text: string
  if (typeof value === 'string') text = value
  else if (typeof value === 'number' || typeof value === 'boolean') text = String(value)
  else text = JSON.stringify(value)
  return [`${encodedKey}=${encodePart(text, false)}`]
}

/** The query text of a map, in the map's order, without the leading "?". */
export function encodeQuery(query: QueryMap): string {
  return Object.entries(query).flatMap(([key, value]) => entry(key, value)).join('&')
}

/** Adds the map's query to a URL that may already carry one (and a fragment). */
export function withQuery(url: string, query: QueryMap): string {
  const text = encodeQuery(query)
  if (!text) return url
  const hashAt = url.indexOf('#')
  const base = hashAt >= 0 ? url.slice(0, hashAt) : url
  const hash = hashAt >= 0 ? url.slice(hashAt) : ''
  const joiner = !base.includes('?') ? '?' : base.endsWith('?') || base.endsWith('&') ? '' : '&'
  return `${base}${joiner}${text}${hash}`
}

/** Absolute URLs and paths already under the base pass through; others get exactly one "/" join. */
export function joinUrl(base: string, path: string): string {
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(path)) return path
  if (path.startsWith(base)) {
    const next = path.charAt(base.length)
    if (next === '' || next === '/' || next === '?') return path
  }
  return `${base.replace(/\/+$/, '')}/${path.replace(/^\/+/, '')}`
}
