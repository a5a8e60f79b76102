import type { CallFunction } from '../../client'
import type { Review } from '../../types/review'

export function reviewOperations(call: CallFunction) {
  return {
    /** The whole list at once. */
    getProviderReviews: () => call<Review[]>('GET', '/api/v1/provider/reviews'),
  }
}
