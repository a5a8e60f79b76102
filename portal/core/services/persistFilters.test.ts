import { describe, expect, it, beforeEach } from 'vitest'
import { reactive, ref } from 'vue'
import { clearPersistedFilters, persistFilters } from './persistFilters'

beforeEach(() => sessionStorage.clear())

describe('persistFilters', () => {
  it('restores dates at any depth as dates after a round trip', () => {
    const from = new Date('2025-03-07T01:30:00.000Z')
    const first = { range: ref<unknown>(null), search: ref('') }
    const stop = persistFilters('records', first)
    first.range.value = { from, days: [from, { inner: from }] }
    first.search.value = 'Milu'
    stop()

    const second = reactive<Record<string, unknown>>({ range: null, search: '', other: 'kept' })
    persistFilters('records', second)
    const range = second.range as { from: Date; days: [Date, { inner: Date }] }
    expect(range.from).toBeInstanceOf(Date)
    expect(range.from.toISOString()).toBe(from.toISOString())
    expect(range.days[0]).toBeInstanceOf(Date)
    expect(range.days[1].inner.getTime()).toBe(from.getTime())
    expect(second.search).toBe('Milu')
    expect(second.other).toBe('kept')
    expect(JSON.parse(sessionStorage.getItem('filters:v2:records')!).range.from).toEqual({ __isDate: true, iso: from.toISOString() })
  })

  it('writes deep changes and removes a stored value that does not parse', () => {
    sessionStorage.setItem('filters:v2:customers', '{broken')
    const fields = { page: ref(1), tags: ref<string[]>(['a']) }
    persistFilters('customers', fields)
    expect(sessionStorage.getItem('filters:v2:customers')).toBeNull()
    expect(fields.page.value).toBe(1)
    fields.tags.value.push('b')
    expect(JSON.parse(sessionStorage.getItem('filters:v2:customers')!)).toEqual({ page: 1, tags: ['a', 'b'] })
  })

  it('sign-out clearing removes only the filter keys', () => {
    sessionStorage.setItem('filters:v2:a', '{}')
    sessionStorage.setItem('filters:v2:b', '{}')
    sessionStorage.setItem('other', 'x')
    clearPersistedFilters()
    expect([sessionStorage.length, sessionStorage.getItem('other')]).toEqual([1, 'x'])
  })
})
