import { isRef, watch, type Ref, type WatchStopHandle } from 'vue'

export const filterKeyPrefix = 'filters:v2:'

interface StoredDate {
  __isDate: true
  iso: string
}

function isStoredDate(value: unknown): value is StoredDate {
  return typeof value === 'object' && value !== null && (value as StoredDate).__isDate === true
    && typeof (value as StoredDate).iso === 'string'
}

/** Dates become tagged objects at any depth, so they come back as dates and not as texts. */
export function encodeFilterValue(value: unknown): unknown {
  if (value instanceof Date) return { __isDate: true, iso: value.toISOString() }
  if (Array.isArray(value)) return value.map(encodeFilterValue)
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, encodeFilterValue(inner)]))
  }
  return value
}

export function decodeFilterValue(value: unknown): unknown {
  if (isStoredDate(value)) return new Date(value.iso)
  if (Array.isArray(value)) return value.map(decodeFilterValue)
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, decodeFilterValue(inner)]))
  }
  return value
}

type FilterFields = Record<string, Ref<unknown>> | Record<string, unknown>

function readField(fields: FilterFields, name: string): unknown {
  const field = (fields as Record<string, unknown>)[name]
  return isRef(field) ? field.value : field
}

function writeField(fields: FilterFields, name: string, value: unknown) {
  const field = (fields as Record<string, unknown>)[name]
  if (isRef(field)) field.value = value
  else (fields as Record<string, unknown>)[name] = value
}

/**
 * Keeps a list screen's filters in session storage under "filters:v2:" + scope. Takes either a
 * map of refs or a reactive object; restores what was stored, then writes on every change.
 */
export function persistFilters(scope: string, fields: FilterFields, storage: Storage = globalThis.sessionStorage): WatchStopHandle {
  const key = filterKeyPrefix + scope
  const names = Object.keys(fields)
  const text = storage.getItem(key)
  if (text !== null) {
    try {
      const stored = decodeFilterValue(JSON.parse(text)) as Record<string, unknown>
      if (!stored || typeof stored !== 'object' || Array.isArray(stored)) throw new Error('not an object')
      for (const name of names) {
        if (Object.prototype.hasOwnProperty.call(stored, name)) writeField(fields, name, stored[name])
      }
    } catch {
      storage.removeItem(key)
    }
  }
  return watch(
    () => Object.fromEntries(names.map((name) => [name, readField(fields, name)])),
    (snapshot) => storage.setItem(key, JSON.stringify(encodeFilterValue(snapshot))),
    { deep: true, flush: 'sync' },
  )
}

/** Sign-out forgets every screen's filters. */
export function clearPersistedFilters(storage: Storage = globalThis.sessionStorage) {
  const keys: string[] = []
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i)
    if (key?.startsWith(filterKeyPrefix)) keys.push(key)
  }
  for (const key of keys) storage.removeItem(key)
}
