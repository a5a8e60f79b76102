import type { BadgeVariant } from '@/controls/AppBadge.vue'
import type { DateRange } from '@/controls/calendar'
import type { MedicalRecord, RecordQuery, RecordVisit } from '@/core/api/types'
import type { TimelineEntry } from '@/core/records/visitTimeline'

interface Badge {
  label: string
  variant: BadgeVariant
}

/** The kinds of examination offered, in the order they are offered. */
export const recordTypes: readonly ({ value: string } & Badge)[] = [
  { value: 'CHECKUP', label: 'Khám bệnh', variant: 'info' },
  { value: 'VACCINE', label: 'Tiêm vaccine', variant: 'primary' },
  { value: 'GROOMING', label: 'Chăm sóc lông', variant: 'secondary' },
  { value: 'BOARDING', label: 'Lưu trú', variant: 'secondary' },
  { value: 'LAB_TEST', label: 'Xét nghiệm', variant: 'danger' },
  { value: 'HOME_VISIT', label: 'Khám tại nhà', variant: 'secondary' },
  { value: 'DEWORM', label: 'Tẩy giun', variant: 'warning' },
  { value: 'PRESCRIPTION', label: 'Kê đơn', variant: 'success' },
  { value: 'OTHER', label: 'Khác', variant: 'secondary' },
]

export const supplyCategories: readonly ({ value: string } & Badge)[] = [
  { value: 'FOOD', label: 'Thức ăn', variant: 'success' },
  { value: 'MEDICINE', label: 'Thuốc/Y tế', variant: 'danger' },
  { value: 'GROOMING', label: 'Vệ sinh', variant: 'info' },
  { value: 'LITTER', label: 'Cát', variant: 'warning' },
  { value: 'OTHER', label: 'Khác', variant: 'secondary' },
]

/** Older records may carry `TEST`, shown like a lab test; an unknown value is shown as it is. */
export function recordTypeBadge(value: string | null | undefined): Badge {
  const known = recordTypes.find((t) => t.value === (value === 'TEST' ? 'LAB_TEST' : value))
  return known ? { label: known.label, variant: known.variant } : { label: value ?? '', variant: 'secondary' }
}

export function supplyCategoryBadge(value: string | null | undefined): Badge {
  const known = supplyCategories.find((c) => c.value === value)
  return known ? { label: known.label, variant: known.variant } : { label: value ?? '', variant: 'secondary' }
}

/** Free of charge without a price; a missing or unusable quantity counts as one. */
export function lineAmount(unitPrice: number | null | undefined, quantity: number | null | undefined): number {
  if (typeof unitPrice !== 'number' || !(unitPrice > 0)) return 0
  const count = typeof quantity === 'number' && Number.isFinite(quantity) && quantity !== 0 ? quantity : 1
  return unitPrice * count
}

/** Whole days between start and end, or null when they give none. */
export function durationDays(start: unknown, end: unknown): number | null {
  const from = typeof start === 'string' ? Date.parse(start) : NaN
  const to = typeof end === 'string' ? Date.parse(end) : NaN
  if (Number.isNaN(from) || Number.isNaN(to) || to <= from) return null
  return Math.round((to - from) / 86_400_000)
}

export interface VisitGroup<Line> {
  visit: RecordVisit
  lines: Line[]
}

/** The lines of one kind per visit, newest visit first, leaving out visits without any. */
export function visitGroups<Line>(record: MedicalRecord, linesOf: (visit: RecordVisit) => Line[] | null | undefined): VisitGroup<Line>[] {
  return [...(record.visits ?? [])]
    .reverse()
    .map((visit) => ({ visit, lines: linesOf(visit) ?? [] }))
    .filter((group) => group.lines.length > 0)
}

/**
 * The list request: the range covers whole local days; nothing is asked while neither a customer
 * nor a pet is chosen (null).
 */
export function recordListQuery(range: DateRange, customerId: string, petId: string, page: number, size: number): RecordQuery | null {
  if (!customerId && !petId) return null
  const query: RecordQuery = { page: page - 1, size }
  const [from, to] = range
  if (from) query.dateFrom = new Date(from.getFullYear(), from.getMonth(), from.getDate(), 0, 0, 0, 0).toISOString()
  if (to) query.dateTo = new Date(to.getFullYear(), to.getMonth(), to.getDate(), 23, 59, 59, 999).toISOString()
  if (customerId) query.customerId = customerId
  if (petId) query.petId = petId
  return query
}

/**
 * Staff edit a record of the clinic they are working in (the one their requests name), whichever
 * other clinics they belong to: the service refuses the others.
 */
export function editableRecord(recordProviderId: string | null | undefined, currentProviderId: string | null): boolean {
  return !!recordProviderId && recordProviderId === currentProviderId
}

/** The default range: the last thirty days up to now. */
export function lastThirtyDays(now: Date = new Date()): DateRange {
  return [new Date(now.getTime() - 30 * 86_400_000), now]
}

/** True when any entry of the visit timeline carries any of its five texts. */
export function hasSoapContent(entries: readonly TimelineEntry[]): boolean {
  return entries.some((e) => e.subjective || e.objective || e.assessment || e.plan || e.careInstructions)
}

interface AppointmentLike {
  confirmedAt?: string | null
  requestedAt?: string | null
  services?: readonly { name?: string | null }[] | null
  service?: { name?: string | null } | null
}

function dayAndTime(value: string | null | undefined): string {
  const date = value ? new Date(value) : null
  if (!date || Number.isNaN(date.getTime())) return ''
  const two = (n: number) => String(n).padStart(2, '0')
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`
}

/** "{dd/MM/yyyy HH:mm} · {services}", at the confirmed time, else the requested one. */
export function appointmentLabel(appointment: AppointmentLike): string {
  const services = appointment.services?.length ? appointment.services : appointment.service ? [appointment.service] : []
  const names = services.map((s) => s.name).filter((n): n is string => !!n)
  return `${dayAndTime(appointment.confirmedAt ?? appointment.requestedAt)} · ${names.length ? names.join(', ') : 'Khám tổng quát'}`
}
