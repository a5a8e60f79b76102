import type { PaletteEntry } from './paletteEntries'

/** How many opened entries the empty box offers again. */
export const maxRecent = 6

/** Per user and clinic: what one receptionist opens at one clinic is no use at the other. */
export function recentKey(user: string, providerId: string): string {
  return `palette_recent:${user}:${providerId}`
}

function isEntry(value: unknown): value is PaletteEntry {
  const e = value as Partial<PaletteEntry> | null
  return !!e && typeof e.key === 'string' && typeof e.label === 'string' && typeof e.to === 'string' &&
    typeof e.icon === 'string' && typeof e.group === 'string' && e.to.startsWith('/')
}

/** Newest first; whatever the storage holds that is not an entry is skipped. */
export function readRecent(storage: Storage, key: string): PaletteEntry[] {
  try {
    const stored: unknown = JSON.parse(storage.getItem(key) ?? '[]')
    return Array.isArray(stored) ? stored.filter(isEntry).slice(0, maxRecent) : []
  } catch {
    return []
  }
}

/** Puts the entry first, once, under "Gần đây"; a full or failing storage only loses the list. */
export function rememberEntry(storage: Storage, key: string, entry: PaletteEntry): void {
  const kept = readRecent(storage, key).filter((e) => e.key !== entry.key)
  try {
    storage.setItem(key, JSON.stringify([{ ...entry, group: 'recent' }, ...kept].slice(0, maxRecent)))
  } catch (error) {
    console.error('Failed to remember a command box entry:', error)
  }
}
