/** The code staff read out for a booking or a record: the first eight characters of its id in upper case. */
export function shortCode(id: string): string {
  return id.slice(0, 8).toUpperCase()
}
