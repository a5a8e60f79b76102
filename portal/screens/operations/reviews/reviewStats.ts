import type { Review } from '@/core/api/types/review'
import { formatOneDecimal } from '@/controls/numberField'

/** The sum of all ratings over their number; 0 without reviews. */
export function averageRating(reviews: Pick<Review, 'rating'>[]): number {
  if (reviews.length === 0) return 0
  return reviews.reduce((sum, r) => sum + (r.rating ?? 0), 0) / reviews.length
}

/** One decimal with a comma: "4,3". */
export function averageText(average: number): string {
  return formatOneDecimal(average)
}

/** How many of the five stars are lit for the average: the average rounded to the nearest whole (4.5 → 5). */
export function litStars(average: number): number {
  return Math.min(5, Math.max(0, Math.round(average)))
}

/** The reviews of one page of the table, in the order received; pages count from 1. */
export function pageOf<T>(reviews: T[], page: number, pageSize: number): T[] {
  const start = (page - 1) * pageSize
  return reviews.slice(start, start + pageSize)
}
