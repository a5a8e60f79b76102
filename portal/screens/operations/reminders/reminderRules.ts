import type { BadgeVariant } from '@/controls/AppBadge.vue'
import { formatDay, startOfDay, type DateRange } from '@/controls/calendar'
import type { Option } from '@/controls/comboBox'
import { formatNumber } from '@/controls/numberField'
import type { Reminder, ReminderQuery, ReminderSuggestion, ReminderSummary } from '@/core/api/types'

export const SEARCH_DELAY_MS = 350
export const DEFAULT_COOLDOWN_HOURS = 24

interface Look {
  label: string
  variant: BadgeVariant
}

const typeLabels: Record<string, string> = {
  VACCINE: 'Tiêm vaccine',
  CHECKUP: 'Khám định kỳ',
  DEWORM: 'Tẩy giun',
  MEDICINE: 'Nhắc uống thuốc',
  FEEDING: 'Nhắc cho ăn',
  GROOMING: 'Grooming',
  OTHER: 'Khác',
}

/** The types staff may pick, in the order they are offered. */
export const offeredTypes = ['VACCINE', 'CHECKUP', 'DEWORM', 'GROOMING', 'OTHER'] as const

export function typeLabel(type: string | null | undefined): string {
  return (type && typeLabels[type]) || type || ''
}

export const typeOptions: Option[] = offeredTypes.map((type) => ({ label: typeLabels[type]!, value: type }))
export const typeFilterOptions: Option[] = [{ label: 'Tất cả loại nhắc', value: '' }, ...typeOptions]
export const statusFilterOptions: Option[] = [
  { label: 'Tất cả trạng thái', value: '' },
  { label: 'Đang hoạt động', value: 'ACTIVE' },
  { label: 'Đã hoàn thành', value: 'DONE' },
  { label: 'Đã huỷ', value: 'CANCELLED' },
]

const statusLooks: Record<string, Look> = {
  ACTIVE: { label: 'Đang hoạt động', variant: 'info' },
  DONE: { label: 'Đã hoàn thành', variant: 'success' },
  CANCELLED: { label: 'Đã huỷ', variant: 'danger' },
}

export function statusLook(status: string | null | undefined): Look {
  return (status && statusLooks[status]) || { label: status ?? '', variant: 'secondary' }
}

const channelLooks: Record<string, Look> = {
  PUSH: { label: 'Thông báo đẩy', variant: 'primary' },
  SMS: { label: 'SMS', variant: 'success' },
  ZALO: { label: 'Zalo', variant: 'info' },
  EMAIL: { label: 'Email', variant: 'primary' },
}

export function channelLook(channel: string | null | undefined): Look {
  return (channel && channelLooks[channel]) || { label: channel ?? '', variant: 'secondary' }
}

/** The colour of a channel's bar in the channel card. */
export function channelBarClass(channel: string): string {
  return { SMS: 'bg-green-500', ZALO: 'bg-sky-500', EMAIL: 'bg-amber-500', PUSH: 'bg-brand-600' }[channel] ?? 'bg-slate-400'
}

const logStatusVariants: Record<string, BadgeVariant> = {
  SENT: 'success',
  PENDING: 'info',
  SKIPPED: 'warning',
  FAILED: 'danger',
  CAPPED: 'danger',
}

export function logStatusVariant(status: string | null | undefined): BadgeVariant {
  return (status && logStatusVariants[status]) || 'secondary'
}

interface SourceLook extends Look {
  icon: string
}

const sourceLooks: Record<string, SourceLook> = {
  AUTO: { label: 'Tự động', variant: 'info', icon: 'robot' },
  MANUAL: { label: 'Thủ công', variant: 'secondary', icon: 'user' },
}

/** Who triggered a send: the service by itself or a member of staff; nothing for an unknown source. */
export function sourceLook(source: string | null | undefined): SourceLook | null {
  return (source && sourceLooks[source]) || null
}

export interface ReminderFilters {
  page: number
  pageSize: number
  typeFilter: string
  statusFilter: string
  dateRange: DateRange
  searchQuery: string
}

/** The list request: a range runs from its first day's start to its last day's end, local time. */
export function reminderQuery(f: ReminderFilters): ReminderQuery {
  const [from, to] = f.dateRange
  const search = f.searchQuery.trim()
  const end = to ? new Date(to.getFullYear(), to.getMonth(), to.getDate(), 23, 59, 59, 999) : null
  return {
    page: f.page - 1,
    size: f.pageSize,
    ...(f.typeFilter ? { type: f.typeFilter } : {}),
    ...(f.statusFilter ? { status: f.statusFilter } : {}),
    ...(search ? { search } : {}),
    ...(from ? { dateFrom: startOfDay(from).toISOString() } : {}),
    ...(end ? { dateTo: end.toISOString() } : {}),
  }
}

/** A day picked in the calendar comes at local midnight; it is due at 09:00 that day. */
export function dueDateToSend(date: Date): string {
  const sent = new Date(date)
  if (sent.getHours() === 0 && sent.getMinutes() === 0 && sent.getSeconds() === 0 && sent.getMilliseconds() === 0) {
    sent.setHours(9)
  }
  return sent.toISOString()
}

export interface SendState {
  disabled: boolean
  /** Why it is disabled; empty when it is not, or when no rule explains it. */
  reason: string
  tooltip: string
}

/** The send button as the service judged the reminder; a cooldown it reported ends while the screen stays open. */
export function sendState(
  reminder: Pick<Reminder, 'canSend' | 'sendBlockedReason' | 'nextSendAt' | 'sentNotificationAt'>,
  now: Date,
): SendState {
  const cooledDown = !!reminder.nextSendAt && new Date(reminder.nextSendAt).getTime() <= now.getTime()
  const disabled = !reminder.canSend && !cooledDown
  return {
    disabled,
    reason: disabled ? reminder.sendBlockedReason ?? '' : '',
    tooltip: reminder.sentNotificationAt ? 'Gửi lại nhắc lịch' : 'Gửi nhắc lịch',
  }
}

export function isOverdue(reminder: Pick<Reminder, 'status' | 'dueDate'>, now: Date): boolean {
  return reminder.status === 'ACTIVE' && new Date(reminder.dueDate).getTime() < now.getTime()
}

/** Push always goes; the others are added at the end or taken out. */
export function toggleChannel(channels: readonly string[], channel: string): string[] {
  return channels.includes(channel) ? channels.filter((c) => c !== channel) : [...channels, channel]
}

export interface ReminderForm {
  petId: string
  type: string
  title: string
  dueDate: Date | null
  note: string
  channels: string[]
}

export type FormErrors = Partial<Record<'petId' | 'title' | 'dueDate', string>>

/** Edit checks the same content and date; the pet only matters when creating. */
export function formErrors(form: ReminderForm, now: Date, withPet: boolean): FormErrors {
  const errors: FormErrors = {}
  if (withPet && !form.petId) errors.petId = 'Vui lòng chọn thú cưng'
  if (!form.title.trim()) errors.title = 'Vui lòng nhập nội dung nhắc'
  if (!form.dueDate) errors.dueDate = 'Vui lòng chọn ngày đến hạn'
  else if (form.dueDate.getTime() < startOfDay(now).getTime()) errors.dueDate = 'Ngày đến hạn không được trước ngày hiện tại'
  return errors
}

export function emptyForm(): ReminderForm {
  return { petId: '', type: 'VACCINE', title: '', dueDate: null, note: '', channels: ['PUSH'] }
}

/** What a suggestion puts in the create dialog. */
export function formFromSuggestion(s: ReminderSuggestion): ReminderForm {
  const last = s.lastVisitDate ? dayText(s.lastVisitDate) : '—'
  return {
    petId: s.petId,
    type: s.type,
    title: `${s.typeLabel ?? typeLabel(s.type)} (nhắc lại)`,
    dueDate: new Date(s.suggestedDueDate),
    note: `Lần gần nhất: ${last}${s.lastTitle ? ` · ${s.lastTitle}` : ''}`,
    channels: ['PUSH'],
  }
}

function dateOf(value: string | Date | null | undefined): Date | null {
  if (!value) return null
  const date = value instanceof Date ? value : new Date(value)
  return Number.isNaN(date.getTime()) ? null : date
}

/** DD/MM/YYYY in local time; "—" without a date. */
export function dayText(value: string | Date | null | undefined): string {
  const date = dateOf(value)
  return date ? formatDay(date) : '—'
}

/** HH:MM in local time; "—" without a date. */
export function clockText(value: string | Date | null | undefined): string {
  const date = dateOf(value)
  if (!date) return '—'
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`
}

/** The trend of a figure card: nothing for a delta of 0 or none. */
export function trendOf(delta: number | null | undefined): { trend: string; direction: 'up' | 'down' } | null {
  if (delta === null || delta === undefined || delta === 0 || Number.isNaN(delta)) return null
  return { trend: percentShown(Math.abs(delta)), direction: delta < 0 ? 'down' : 'up' }
}

/** A share or a change in percent, the Vietnamese way: "33,3%". */
export function percentShown(percent: number): string {
  return `${formatNumber(percent)}%`
}

/** The four figure cards over the summary; a rise of overdue reminders is the bad news. */
export function figuresOf(s: ReminderSummary) {
  return [
    { label: 'Tổng nhắc lịch', value: s.total ?? 0, delta: s.totalDeltaPercent, icon: 'bell', color: 'brand' as const },
    { label: 'Sắp đến hạn (7 ngày)', value: s.dueSoon ?? 0, delta: s.dueSoonDeltaPercent, icon: 'clock', color: 'warning' as const },
    { label: 'Quá hạn', value: s.overdue ?? 0, delta: s.overdueDeltaPercent, icon: 'triangle-exclamation', color: 'danger' as const, better: 'down' as const },
    { label: 'Đã hoàn thành (tuần này)', value: s.doneThisWeek ?? 0, delta: s.doneThisWeekDeltaPercent, icon: 'circle-check', color: 'success' as const },
  ]
}

export const donutPalette = ['#4f46e5', '#16a34a', '#f59e0b', '#0ea5e9', '#ec4899', '#8b5cf6', '#14b8a6']
const donutRest = '#e2e8f0'

/** The donut as a conic gradient: slices in list order, the rest of the circle grey. */
export function donutGradient(entries: readonly { percent: number }[]): string {
  let at = 0
  const stops: string[] = []
  entries.forEach((entry, i) => {
    const end = Math.min(100, at + Math.max(0, entry.percent))
    stops.push(`${donutPalette[i % donutPalette.length]} ${at}% ${end}%`)
    at = end
  })
  if (at < 100) stops.push(`${donutRest} ${at}% 100%`)
  return `conic-gradient(${stops.join(', ')})`
}

export function cancelMessage(reminder: Pick<Reminder, 'title' | 'pet'>): string {
  return `Bạn có chắc muốn huỷ nhắc lịch "${reminder.title}" cho bé ${reminder.pet?.name ?? ''}?`
}

/** A pet as the reminder form lists it: its name and its owner's. */
export function petOwnerLabel(petName: string | null | undefined, ownerName: string | null | undefined): string {
  return `${petName ?? ''} — ${ownerName || 'Khách'}`
}
