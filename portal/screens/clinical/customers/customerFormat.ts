import type { BadgeVariant } from '@/controls/AppBadge.vue'
import { dateOf, localeDate } from '@/core/i18n/dates'

const DAY_MS = 24 * 60 * 60 * 1000

const two = (n: number) => String(n).padStart(2, '0')

/** A history date: "N/A" when empty, the raw text when it is not a date. */
export function historyDate(value: unknown): string {
  if (value === null || value === undefined || value === '') return 'N/A'
  return localeDate(value) || String(value)
}

/** Age from the calendar months between birth and today; the day of the month is ignored. */
export function ageText(dob: unknown, today: Date = new Date()): string {
  const born = dateOf(dob)
  if (!born) return 'Chưa rõ'
  let years = today.getFullYear() - born.getFullYear()
  let months = today.getMonth() - born.getMonth()
  if (months < 0) {
    years -= 1
    months += 12
  }
  if (years > 0) return months > 0 ? `${years} tuổi ${months} tháng` : `${years} tuổi`
  return `${months} tháng`
}

export function lastSeenText(lastSeenAt: unknown, now: Date = new Date()): string | null {
  const seen = dateOf(lastSeenAt)
  if (!seen) return null
  const elapsed = now.getTime() - seen.getTime()
  if (elapsed < DAY_MS) return 'Hoạt động lần cuối: hôm nay'
  return `Hoạt động lần cuối: ${Math.max(0, Math.floor(elapsed / DAY_MS))} ngày trước`
}

/** `monthlyReportSent` is year × 100 + month. */
export function monthlyReportText(value: unknown): string | null {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null
  return `Báo cáo tháng gần nhất: ${two(value % 100)}/${Math.floor(value / 100)}`
}

export function activationBadge(status: unknown): { label: string; variant: BadgeVariant } {
  return status === 'UNCLAIMED'
    ? { label: 'Chưa kích hoạt', variant: 'warning' }
    : { label: 'Đã kích hoạt', variant: 'success' }
}

/** Completed bookings over all the customer's pets. */
export function completedVisits(pets: readonly { history?: readonly { status?: unknown }[] | null }[] | null | undefined): number {
  return (pets ?? []).reduce((sum, pet) => sum + (pet.history ?? []).filter((h) => h.status === 'COMPLETED').length, 0)
}

/** "m:ss" until the expiry, or null once it is reached (or unknown). */
export function countdownText(expiresAt: Date | null, now: Date): string | null {
  if (!expiresAt) return null
  const left = Math.floor((expiresAt.getTime() - now.getTime()) / 1000)
  if (left <= 0) return null
  return `${Math.floor(left / 60)}:${two(left % 60)}`
}
