import { describe, expect, it } from 'vitest'
import { moveActive } from './listKeys'

describe('moveActive', () => {
  it.each([
    [-1, 3, 'ArrowDown', 0],
    [0, 3, 'ArrowDown', 1],
    [2, 3, 'ArrowDown', 0],
    [-1, 3, 'ArrowUp', 2],
    [0, 3, 'ArrowUp', 2],
    [2, 3, 'ArrowUp', 1],
    [1, 3, 'Home', 0],
    [1, 3, 'End', 2],
    [1, 3, 'a', 1],
    [0, 0, 'ArrowDown', -1],
  ])('from %i of %i with %s → %i', (active, count, key, next) => {
    expect(moveActive(active, count, key)).toBe(next)
  })
})
