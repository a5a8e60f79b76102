import { describe, expect, it } from 'vitest'
import { averageRating, averageText, litStars, pageOf } from './reviewStats'

const rated = (...ratings: number[]) => ratings.map((rating) => ({ rating }))

describe('average of the ratings', () => {
  it.each([
    { ratings: [], text: '0,0', lit: 0 },
    { ratings: [5, 4, 4], text: '4,3', lit: 4 },
    { ratings: [5, 4], text: '4,5', lit: 5 },
    { ratings: [1, 2], text: '1,5', lit: 2 },
    { ratings: [3], text: '3,0', lit: 3 },
  ])('$ratings → $text with $lit stars', ({ ratings, text, lit }) => {
    const average = averageRating(rated(...ratings))
    expect(averageText(average)).toBe(text)
    expect(litStars(average)).toBe(lit)
  })
})

describe('pages of the whole list', () => {
  const all = Array.from({ length: 25 }, (_, i) => i + 1)
  it.each([
    { page: 1, size: 10, first: 1, count: 10 },
    { page: 3, size: 10, first: 21, count: 5 },
    { page: 1, size: 30, first: 1, count: 25 },
    { page: 4, size: 10, first: undefined, count: 0 },
  ])('page $page of $size', ({ page, size, first, count }) => {
    const shown = pageOf(all, page, size)
    expect(shown[0]).toBe(first)
    expect(shown).toHaveLength(count)
  })
})
