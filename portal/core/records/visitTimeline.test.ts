import { describe, expect, it } from 'vitest'
import { visitTimeline } from './visitTimeline'

describe('visitTimeline', () => {
  it('lists visits newest first, or the record itself without visits', () => {
    const record = { id: 'r1', visitDate: '2026-01-01T02:00:00Z', subjective: 'ho', plan: '' }
    expect(visitTimeline(record)).toEqual([
      { id: 'r1', visitDate: new Date('2026-01-01T02:00:00Z'), subjective: 'ho', objective: undefined,
        assessment: undefined, plan: undefined, careInstructions: undefined },
    ])
    const withVisits = { ...record, visits: [{ id: 'v1', visitDate: '2026-01-01' }, { id: 'v2', visitDate: '2026-01-08', plan: 'tái khám' }] }
    expect(visitTimeline(withVisits).map((e) => [e.id, e.plan])).toEqual([['v2', 'tái khám'], ['v1', undefined]])
  })
})
