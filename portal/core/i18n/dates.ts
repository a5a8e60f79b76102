import { formatDay } from '@/controls/calendar'

/** A date from what the service sent (a Date or ISO text); null when empty or unreadable. */
export function dateOf(value: unknown): Date | null {
  if (value === null || value === undefined || value === '') return null
  const date = value instanceof Date ? value : new Date(String(value))
  return Number.isNaN(date.getTime()) ? null : date
}

/** Vietnamese short form without leading zeros (7/3/2025), in the local time zone. */
export function localeDate(value: unknown): string {
  const date = dateOf(value)
  return date ? `${date.getDate()}/${date.getMonth() + 1}/${date.getFullYear()}` : ''
}

/** dd/MM/yyyy in the local time zone. */
export function shortDate(value: unknown): string {
  const date = dateOf(value)
  return date ? formatDay(date) : ''
}

/** dd/MM/yyyy in the local time zone, or "N/A" when the date is missing or unreadable. */
export function dateOrNA(value: unknown): string {
  return shortDate(value) || 'N/A'
}
