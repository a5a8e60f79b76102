import { describe, expect, it } from 'vitest'
import { nextSort, pageButtons, pageCount, pageToEmit, rowRange } from './paging'

describe('page buttons', () => {
  it.each([
    [1, 1, [1]],
    [4, 7, [1, 2, 3, 4, 5, 6, 7]],
    [3, 20, [1, 2, 3, 4, 5, 6, 20]],
    [6, 20, [1, 2, 3, 4, 5, 6, 20]],
    [7, 20, [1, 2, 3, 4, 5, '...', 20]],
    [10, 20, [1, 2, 3, 4, 5, '...', 20]],
    [20, 20, [1, 2, 3, 4, 5, '...', 20]],
    [1, 8, [1, 2, 3, 4, 5, 6, 8]],
  ])('page %i of %i', (page, pages, buttons) => {
    expect(pageButtons(page, pages)).toEqual(buttons)
  })

  it('on page 10 of 20 no button carries the current page', () => {
    expect(pageButtons(10, 20)).not.toContain(10)
  })
})

describe('page count and rows', () => {
  it.each([
    [0, 10, 1, 1, { first: 0, last: 0 }],
    [45, 10, 5, 5, { first: 41, last: 45 }],
    [45, 10, 2, 5, { first: 11, last: 20 }],
    [200, 10, 1, 20, { first: 1, last: 10 }],
    [10, 10, 1, 1, { first: 1, last: 10 }],
    [11, 10, 2, 2, { first: 11, last: 11 }],
  ])('total %i, size %i, page %i', (total, size, page, pages, rows) => {
    expect(pageCount(total, size)).toBe(pages)
    expect(rowRange(page, size, total)).toEqual(rows)
  })

  it('a total of 0 leaves nothing to press', () => {
    const pages = pageCount(0, 10)
    expect([0, 1, 2].map((p) => pageToEmit(p, 1, pages))).toEqual([null, null, null])
  })

  it.each([
    [2, 1, 5, 2],
    [1, 1, 5, null],
    [6, 1, 5, null],
    [0, 1, 5, null],
  ])('pressing %i on page %i of %i emits %j', (target, page, pages, emitted) => {
    expect(pageToEmit(target, page, pages)).toBe(emitted)
  })
})

describe('sorting', () => {
  it.each([
    [null, 'name', { key: 'name', dir: 'asc' }],
    [{ key: 'name', dir: 'asc' }, 'name', { key: 'name', dir: 'desc' }],
    [{ key: 'name', dir: 'desc' }, 'name', { key: 'name', dir: 'asc' }],
    [{ key: 'name', dir: 'desc' }, 'date', { key: 'date', dir: 'asc' }],
  ] as const)('%j + press %s', (current, key, next) => {
    expect(nextSort(current, key)).toEqual(next)
  })
})
