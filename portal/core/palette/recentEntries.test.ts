import { beforeEach, describe, expect, it } from 'vitest'
import { actionEntries, screenEntries } from './paletteEntries'
import { maxRecent, readRecent, recentKey, rememberEntry } from './recentEntries'

describe('recent entries', () => {
  beforeEach(() => localStorage.clear())
  const here = recentKey('u1', 'clinic-1')

  it('keeps the latest first, once each, up to the cap, apart per user and clinic', () => {
    const all = [...actionEntries, ...screenEntries]
    for (const entry of all) rememberEntry(localStorage, here, entry)
    rememberEntry(localStorage, here, all[2])
    const kept = readRecent(localStorage, here)
    expect(kept).toHaveLength(maxRecent)
    expect(kept.map((e) => e.key)).toEqual([all[2], ...all.slice(-(maxRecent - 1)).reverse()].map((e) => e.key))
    expect(kept.every((e) => e.group === 'recent')).toBe(true)
    expect(readRecent(localStorage, recentKey('u1', 'clinic-2'))).toEqual([])
    expect(readRecent(localStorage, recentKey('u2', 'clinic-1'))).toEqual([])
  })

  it.each([
    ['not JSON', '{'],
    ['not a list', '{"key":"x"}'],
    ['entries without a target', '[{"key":"x","label":"X","icon":"i","group":"recent"}]'],
    ['a target off the portal', '[{"key":"x","label":"X","icon":"i","group":"recent","to":"https://example.com"}]'],
  ])('reads %s as nothing', (_, stored) => {
    localStorage.setItem(here, stored)
    expect(readRecent(localStorage, here)).toEqual([])
  })
})
