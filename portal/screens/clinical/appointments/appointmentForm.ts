import type { Appointment, Service, WorkingHours } from '@/core/api/types'
import { isOpenAt, timeToMinutes, weekdayLabel, workingDayFor } from '@/core/clinic/workingHours'
import type { Option } from '@/controls/comboBox'
import { parseNumberText } from '@/controls/numberField'
import { moneyDigitsOf } from '@/controls/moneyInput'
import { dong } from '@/core/i18n/money'
import { appointmentTime, bookedServices } from '@/core/appointments/appointmentFormat'

/** Only what the clinic offers today can be booked: configured and active. */
export function serviceOptions(services: readonly Service[]): Option[] {
  return services
    .filter((service) => service.configured && service.isActive === true && service.providerServiceId)
    .map((service) => ({ label: `${service.name} (${dong(service.price)})`, value: service.providerServiceId }))
}

export const editStatusOptions: Option[] = [
  { label: 'Chờ xác nhận', value: 'PENDING' },
  { label: 'Đã xác nhận', value: 'CONFIRMED' },
  { label: 'Hoàn thành', value: 'COMPLETED' },
  { label: 'Bị từ chối', value: 'DECLINED' },
  { label: 'Đã huỷ', value: 'CANCELLED' },
  { label: 'Không đến khám', value: 'NO_SHOW' },
]

/** The picked day at the typed "HH:mm"; a part not typed yet counts 0. */
export function chosenMoment(date: Date, time: string | null | undefined): Date {
  const [hours, minutes] = (time ?? '').split(':').map((part) => Number.parseInt(part, 10))
  return new Date(date.getFullYear(), date.getMonth(), date.getDate(), Number.isFinite(hours) ? hours! : 0, Number.isFinite(minutes) ? minutes! : 0, 0, 0)
}

export interface TimeErrors {
  date?: string
  time?: string
}

const hhmm = (text: string | null | undefined) => (text ?? '').slice(0, 5)

/** Why the clinic does not take this moment, in the words reception needs to pick another one. */
export function workingHoursMessage(moment: Date, schedule: WorkingHours | null | undefined): string | null {
  if (isOpenAt(moment, schedule)) return null
  const day = workingDayFor(moment, schedule)
  if (!day || day.isClosed) return `Phòng khám đóng cửa vào ${weekdayLabel(day?.dayOfWeek ?? 0) || 'ngày này'}, vui lòng chọn ngày khác`
  const minute = moment.getHours() * 60 + moment.getMinutes()
  const lunchStart = timeToMinutes(day.lunchStart)
  const lunchEnd = timeToMinutes(day.lunchEnd)
  if (lunchStart !== null && lunchEnd !== null && minute >= lunchStart && minute < lunchEnd) {
    return `Phòng khám nghỉ trưa từ ${hhmm(day.lunchStart)} đến ${hhmm(day.lunchEnd)}, vui lòng chọn giờ khác`
  }
  return `Vui lòng chọn giờ trong khung giờ làm việc của phòng khám (${hhmm(day.openTime)} - ${hhmm(day.closeTime)})`
}

// A walk-in is booked at the minute the form opened with, and filling the form takes a few
// minutes: that time is still "now". The service allows the same.
const pastGraceMs = 5 * 60_000

/**
 * The booking time rules. `unchanged` is the time an edited appointment already has: keeping
 * it is always allowed, so a past visit can still be corrected; moving it is checked in full.
 */
/** The same minute of the clock: the popups pick minutes, stored times may carry seconds. */
export function sameMinute(a: Date, b: Date): boolean {
  return Math.floor(a.getTime() / 60_000) === Math.floor(b.getTime() / 60_000)
}

export function checkTime(moment: Date, schedule: WorkingHours | null | undefined, now: Date, unchanged?: Date): TimeErrors {
  if (unchanged && sameMinute(unchanged, moment)) return {}
  const errors: TimeErrors = {}
  if (moment.getTime() < now.getTime() - pastGraceMs) {
    const sameDay = moment.toDateString() === now.toDateString()
    if (sameDay) errors.time = 'Giờ hẹn đã qua, vui lòng chọn giờ khác'
    else errors.date = 'Ngày hẹn không được là ngày trong quá khứ'
  }
  if (!errors.time) {
    const message = workingHoursMessage(moment, schedule)
    if (message) errors.time = message
  }
  return errors
}

export type AdjustmentKind = 'NONE' | 'SURCHARGE' | 'DISCOUNT'
export type AdjustmentMode = 'AMOUNT' | 'PERCENT'

export interface Adjustment {
  kind: AdjustmentKind
  mode: AdjustmentMode
  /** As typed: money digits in AMOUNT mode, a number ("12,5") in PERCENT mode. */
  value: string
}

export const adjustmentKinds: { value: AdjustmentKind; label: string }[] = [
  { value: 'NONE', label: 'Không điều chỉnh' },
  { value: 'SURCHARGE', label: 'Phụ thu' },
  { value: 'DISCOUNT', label: 'Giảm giá' },
]

export const adjustmentModes: Option[] = [
  { value: 'AMOUNT', label: 'Số tiền cố định' },
  { value: 'PERCENT', label: 'Phần trăm dịch vụ' },
]

function adjustmentValue(adjustment: Adjustment): number {
  if (adjustment.mode === 'AMOUNT') return Number(moneyDigitsOf(adjustment.value) || 0)
  const parsed = parseNumberText(adjustment.value)
  return parsed.ok && parsed.value !== null ? parsed.value : 0
}

/** The services' total counts each selected service at its catalogue price; one not found counts 0. */
export function servicesTotal(selectedIds: readonly string[], services: readonly Service[]): number {
  return selectedIds.reduce((sum, id) => sum + (services.find((service) => service.providerServiceId === id)?.price ?? 0), 0)
}

/** Signed đồng added to the services' total: a discount is negative. */
export function adjustmentAmount(adjustment: Adjustment, selectedIds: readonly string[], services: readonly Service[]): number {
  const value = adjustmentValue(adjustment)
  if (adjustment.kind === 'NONE' || !(value > 0)) return 0
  const amount = adjustment.mode === 'AMOUNT' ? value : Math.round(servicesTotal(selectedIds, services) * value / 100)
  return adjustment.kind === 'DISCOUNT' ? -amount : amount
}

/** The form's starting point for a stored amount; a stored amount always reads back as a fixed sum. */
export function adjustmentFrom(stored: number | null | undefined): Adjustment {
  if (!stored) return { kind: 'NONE', mode: 'AMOUNT', value: '' }
  return { kind: stored > 0 ? 'SURCHARGE' : 'DISCOUNT', mode: 'AMOUNT', value: String(Math.abs(stored)) }
}

export interface EditChange {
  isOwner: boolean
  /** The status as opened. */
  completed: boolean
  servicesChanged: boolean
  statusChanged: boolean
  /** Moved to another minute: a paid visit's time decides the month its revenue counts in. */
  timeChanged: boolean
  storedAdjustment: number
  amount: number
}

/**
 * A paid visit changed by its owner, and any new surcharge or discount, must say why: the reason
 * goes to the owner of the pet with the new price.
 */
export function reasonRequired(change: EditChange): boolean {
  const adjustmentChanged = change.amount !== change.storedAdjustment
  const paidTermsChanged = change.servicesChanged || change.statusChanged || change.timeChanged || adjustmentChanged
  if (change.isOwner && change.completed && paidTermsChanged) return true
  return adjustmentChanged && change.amount !== 0
}

export function sameSet(a: readonly string[], b: readonly string[]): boolean {
  const left = new Set(a)
  const right = new Set(b)
  return left.size === right.size && [...left].every((id) => right.has(id))
}

/** What the edit popup starts from. */
export function editStart(appointment: Appointment) {
  return {
    // A service the clinic does not configure (named by the owner's app) cannot be chosen again.
    serviceIds: bookedServices(appointment).flatMap((service) => (service.id ? [service.id] : [])),
    status: String(appointment.status ?? ''),
    moment: appointmentTime(appointment),
    note: appointment.providerNote ?? '',
    adjustment: adjustmentFrom(appointment.priceAdjustmentAmount),
  }
}
