import type { BadgeVariant } from '@/controls/AppBadge.vue'
import { formatDay } from '@/controls/calendar'
import { formatNumber } from '@/controls/numberField'
import { statusLook } from '../appointments/appointmentFormat'

const DAY_MS = 24 * 60 * 60 * 1000

function dateOf(value: unknown): Date | null {
  if (value === null || value === undefined || value === '') return null
  const date = value instanceof Date ? value : new Date(String(value))
  return Number.isNaN(date.getTime()) ? null : date
}

const two = (n: number) => String(n).padStart(2, '0')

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

/** "6,5 kg", or "Chưa rõ" when the weight is missing or 0. */
export function weightText(weightKg: number | null | undefined): string {
  return weightKg ? `${formatNumber(weightKg)} kg` : 'Chưa rõ'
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

export function appointmentStatusBadge(status: unknown): { label: string; variant: BadgeVariant } {
  const { label, variant } = statusLook(status)
  return { label, variant }
}

/** "m:ss" until the expiry, or null once it is reached (or unknown). */
export function countdownText(expiresAt: Date | null, now: Date): string | null {
  if (!expiresAt) return null
  const left = Math.floor((expiresAt.getTime() - now.getTime()) / 1000)
  if (left <= 0) return null
  return `${Math.floor(left / 60)}:${two(left % 60)}`
}

export interface TimelineSource {
  id?: unknown
  visitDate?: unknown
  subjective?: string | null
  objective?: string | null
  assessment?: string | null
  plan?: string | null
  careInstructions?: string | null
  visits?: TimelineSource[] | null
}

export interface TimelineEntry {
  id: unknown
  visitDate: Date | null
  subjective?: string
  objective?: string
  assessment?: string
  plan?: string
  careInstructions?: string
}

const textOf = (value: string | null | undefined) => (value ? value : undefined)

function entryOf(source: TimelineSource): TimelineEntry {
  return {
    id: source.id,
    visitDate: dateOf(source.visitDate),
    subjective: textOf(source.subjective),
    objective: textOf(source.objective),
    assessment: textOf(source.assessment),
    plan: textOf(source.plan),
    careInstructions: textOf(source.careInstructions),
  }
}

/** The record's visits newest first, or the record itself when it has none. */
export function visitTimeline(record: TimelineSource): TimelineEntry[] {
  const visits = record.visits ?? []
  return visits.length ? [...visits].reverse().map(entryOf) : [entryOf(record)]
}
