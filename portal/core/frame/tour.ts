export interface TourStep {
  title: string
  body: string
  /** Selector of the element carrying the step's `data-tour` anchor. */
  target?: string
}

export interface Tour {
  version: number
  steps: TourStep[]
}

/** Tours by the path of their screen section. */
export type Tours = Record<string, Tour>

export const tourMemoryKey = 'ternova_tour_seen'

/** The tour of a path: its own, else the one of its first segment (so detail pages share it). */
export function tourFor(path: string, catalog: Tours): Tour | undefined {
  if (catalog[path]) return catalog[path]
  const first = path.split('/').filter(Boolean)[0]
  return first ? catalog[`/${first}`] : undefined
}

export function readTourMemory(storage: Storage = localStorage): Record<string, number> {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(tourMemoryKey) ?? '{}')
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, number>) : {}
  } catch {
    return {}
  }
}

/** The memory is kept per exact path, so a detail page shows its section's tour once too. */
export function rememberTour(path: string, version: number, storage: Storage = localStorage) {
  const memory = readTourMemory(storage)
  memory[path] = version
  storage.setItem(tourMemoryKey, JSON.stringify(memory))
}

export function shouldAutoStart(path: string, catalog: Tours, storage: Storage = localStorage): Tour | undefined {
  const tour = tourFor(path, catalog)
  if (!tour) return undefined
  return readTourMemory(storage)[path] === tour.version ? undefined : tour
}

export interface Box {
  top: number
  left: number
  bottom: number
}

/**
 * Where the 340 px card goes next to a highlighted element: below it when more than 240 px
 * remain, else above it; never closer than 16 px to the window's left, top or right edge.
 */
export function placeCard(element: Box, viewport: { width: number; height: number }): { top: number; left: number } {
  const top = viewport.height - element.bottom > 240 ? element.bottom + 14 : Math.max(16, element.top - 224)
  const left = Math.min(Math.max(element.left, 16), viewport.width - 360)
  return { top, left }
}
