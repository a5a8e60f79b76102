export const hours = Array.from({ length: 24 }, (_, i) => String(i).padStart(2, '0'))
export const minutes = Array.from({ length: 60 }, (_, i) => String(i).padStart(2, '0'))

export interface TimeParts {
  hour: string
  minute: string
}

/** The parts a time picker selects on opening: those of an HH:MM value, else 08:00. */
export function partsOf(value: string | null | undefined): TimeParts {
  const match = /^([01]\d|2[0-3]):([0-5]\d)$/.exec(value?.trim() ?? '')
  return match ? { hour: match[1]!, minute: match[2]! } : { hour: '08', minute: '00' }
}

export function timeText({ hour, minute }: TimeParts): string {
  return `${hour}:${minute}`
}

/**
 * Scroll offset that puts an entry in the middle of its column, from where the entry really
 * starts in the column's content (the gaps between entries included).
 */
export function centredScrollTop(entryTop: number, entryHeight: number, columnHeight: number): number {
  return Math.max(0, entryTop - (columnHeight - entryHeight) / 2)
}
