import type { CallFunction } from '../../client'
import type { SearchResults } from '../../types/search'

export function searchOperations(call: CallFunction) {
  return {
    /** Customers, their pets and coming bookings, records and stock items matching `q`, a few of each. */
    searchClinic: (q: string) => call<SearchResults>('GET', '/api/v1/search', { q }),
  }
}
