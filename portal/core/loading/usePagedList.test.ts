import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { usePagedList, type PagedList } from './usePagedList'

afterEach(() => {
  vi.useRealTimers()
})

describe('usePagedList', () => {
  it.each<[string, (list: PagedList) => void, { page: number; pageSize: number }]>([
    ['another page keeps the size', (list) => list.showPage(4), { page: 4, pageSize: 20 }],
    ['another size starts at page 1', (list) => list.showPageSize(50), { page: 1, pageSize: 50 }],
    ['a filter starts at page 1 and keeps the size', (list) => list.filterChanged(), { page: 1, pageSize: 20 }],
    ['a search without a pause starts at page 1 at once', (list) => list.searchTyped(), { page: 1, pageSize: 20 }],
  ])('%s, and loads once', (_, act, expected) => {
    const reload = vi.fn()
    const list = usePagedList({ reload })
    list.page.value = 3
    list.pageSize.value = 20
    act(list)
    expect({ page: list.page.value, pageSize: list.pageSize.value }).toEqual(expected)
    expect(reload).toHaveBeenCalledTimes(1)
  })

  it('loads a search once per typing pause, from page 1', () => {
    vi.useFakeTimers()
    const reload = vi.fn()
    const list = usePagedList({ reload, searchDelayMs: 400 })
    list.page.value = 3
    list.searchTyped()
    vi.advanceTimersByTime(300)
    list.searchTyped()
    vi.advanceTimersByTime(399)
    expect(reload).not.toHaveBeenCalled()
    expect(list.page.value).toBe(3)
    vi.advanceTimersByTime(1)
    expect(reload).toHaveBeenCalledTimes(1)
    expect(list.page.value).toBe(1)
  })

  it('drops a waiting search when its screen closes', () => {
    vi.useFakeTimers()
    const reload = vi.fn()
    const scope = effectScope()
    const list = scope.run(() => usePagedList({ reload, searchDelayMs: 400 }))!
    list.searchTyped()
    scope.stop()
    vi.advanceTimersByTime(1000)
    expect(reload).not.toHaveBeenCalled()
  })

  it('pages rows the screen already holds without loading anything', () => {
    const list = usePagedList()
    list.showPage(2)
    list.showPageSize(25)
    expect([list.page.value, list.pageSize.value]).toEqual([1, 25])
  })
})
