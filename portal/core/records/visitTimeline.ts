import { dateOf } from '@/core/i18n/dates'

export interface TimelineSource {
  id?: unknown
  visitDate?: unknown
  subjective?: string | null
  objective?: string | null
  assessment?: string | null
  plan?: string | null
  careInstructions?: string | null
  visits?: TimelineSource[] | null
}

export interface TimelineEntry {
  id: unknown
  visitDate: Date | null
  subjective?: string
  objective?: string
  assessment?: string
  plan?: string
  careInstructions?: string
}

const textOf = (value: string | null | undefined) => (value ? value : undefined)

function entryOf(source: TimelineSource): TimelineEntry {
  return {
    id: source.id,
    visitDate: dateOf(source.visitDate),
    subjective: textOf(source.subjective),
    objective: textOf(source.objective),
    assessment: textOf(source.assessment),
    plan: textOf(source.plan),
    careInstructions: textOf(source.careInstructions),
  }
}

/** The record's visits newest first, or the record itself when it has none. */
export function visitTimeline(record: TimelineSource): TimelineEntry[] {
  const visits = record.visits ?? []
  return visits.length ? [...visits].reverse().map(entryOf) : [entryOf(record)]
}
