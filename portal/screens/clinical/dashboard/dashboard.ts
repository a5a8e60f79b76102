import type { Appointment, AppointmentQuery, Customer } from '@/core/api/types'
import type { BadgeVariant } from '@/controls/AppBadge.vue'
import { speciesLabel } from '@/core/pets/petOptions'
import { appointmentTime, bookedServices, clockText } from '@/core/appointments/appointmentFormat'

/** "Chào buổi sáng, Lan!" by the local hour. */
export function greeting(hour: number, fullName: string | null | undefined): string {
  const part = hour < 11 ? 'sáng' : hour < 14 ? 'trưa' : hour < 18 ? 'chiều' : 'tối'
  return `Chào buổi ${part}, ${fullName?.trim() || 'bạn'}!`
}

// ---- Days and requests

function dayStart(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate())
}

function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days)
}

/** From the start of the day `days - 1` days before today to today 23:59:59, local time. */
export function lastDaysQuery(days: number, size: number, now: Date = new Date()): AppointmentQuery {
  const end = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 23, 59, 59)
  return { dateFrom: addDays(dayStart(now), 1 - days).toISOString(), dateTo: end.toISOString(), size }
}

export const todayQuery = (now?: Date) => lastDaysQuery(1, 50, now)
export const sevenDaysQuery = (now?: Date) => lastDaysQuery(7, 200, now)
export const pendingQuery: AppointmentQuery = { status: 'PENDING', size: 1 }
/** The appointments list showing the bookings counted by `pendingQuery`. */
export const pendingLink = '/appointments?status=PENDING'

// ---- Statuses

export interface DashboardStatus {
  label: string
  variant: BadgeVariant
}

const statuses: Record<string, DashboardStatus> = {
  PENDING: { label: 'Chờ xác nhận', variant: 'warning' },
  CONFIRMED: { label: 'Đã xác nhận', variant: 'success' },
  COMPLETED: { label: 'Hoàn thành', variant: 'primary' },
  CANCELLED: { label: 'Đã huỷ', variant: 'danger' },
  DECLINED: { label: 'Từ chối', variant: 'danger' },
  NO_SHOW: { label: 'Không đến', variant: 'secondary' },
}

export function dashboardStatus(status: unknown): DashboardStatus {
  return statuses[String(status ?? '')] ?? { label: String(status ?? ''), variant: 'secondary' }
}

/** The chart's groups, in the order they stack and are listed. */
export const chartGroups = [
  { variant: 'primary', label: 'Hoàn thành', colour: 'bg-brand-600' },
  { variant: 'warning', label: 'Chờ xác nhận', colour: 'bg-amber-400' },
  { variant: 'success', label: 'Đã xác nhận', colour: 'bg-green-500' },
  { variant: 'danger', label: 'Huỷ / Từ chối', colour: 'bg-red-500' },
  { variant: 'secondary', label: 'Không đến', colour: 'bg-slate-400' },
] as const

// ---- Today's list

export const speciesText = (species: string | null | undefined) => (species ? speciesLabel(species) : 'Khác')

export interface TodayRow {
  id: string
  time: string
  petName: string
  species: string
  avatarUrl: string
  ownerName: string
  services: string
  status: string
  red: boolean
}

function rowOf(a: Appointment): TodayRow {
  const at = appointmentTime(a)
  const names = bookedServices(a).map((s) => s.name).filter((name) => !!name)
  return {
    id: a.id,
    time: Number.isNaN(at.getTime()) ? '--:--' : clockText(at),
    petName: a.pet?.name || '—',
    species: speciesText(a.pet?.species),
    avatarUrl: a.pet?.avatarUrl ?? '',
    ownerName: a.customer?.fullName || '—',
    services: names.length > 0 ? names.join(', ') : '—',
    status: String(a.status ?? ''),
    red: a.aiRiskLevel === 'RED',
  }
}

/** Earliest first by the appointment's time. */
export function todayRows(items: readonly Appointment[]): TodayRow[] {
  const at = (a: Appointment) => appointmentTime(a).getTime() || 0
  return [...items].sort((a, b) => at(a) - at(b)).map(rowOf)
}

// ---- What needs action now

export interface ActionItem {
  title: string
  detail: string
  to: string
  tone: 'warning' | 'danger'
}

export function actionItems(pending: number, rows: readonly TodayRow[], overdue: number): ActionItem[] {
  const items: ActionItem[] = []
  if (pending > 0) {
    items.push({ title: `${pending} lịch hẹn chưa xác nhận`, detail: 'Vui lòng xác nhận để tránh khách huỷ', to: pendingLink, tone: 'warning' })
  }
  for (const row of rows.filter((r) => r.red)) {
    items.push({
      title: `${row.petName} (${row.species})`,
      detail: `AI cảnh báo rủi ro cao · ${row.time} · ${row.ownerName}`,
      to: `/appointments/${encodeURIComponent(row.id)}`,
      tone: 'danger',
    })
  }
  if (overdue > 0) {
    items.push({ title: `${overdue} nhắc lịch quá hạn`, detail: 'Cần liên hệ khách hàng sớm', to: '/reminders', tone: 'danger' })
  }
  return items
}

// ---- The seven-day chart

export const barHeight = 96

/** 0 px for nothing, else at least 3 px so a small group stays visible. */
export function segmentHeight(count: number, largestDay: number): number {
  if (count <= 0) return 0
  return Math.max(3, Math.round((count / Math.max(1, largestDay)) * barHeight))
}

const weekdays = ['CN', 'T2', 'T3', 'T4', 'T5', 'T6', 'T7']
const pad2 = (n: number) => String(n).padStart(2, '0')

export interface ChartColumn {
  weekday: string
  date: string
  today: boolean
  total: number
  /** Counts by group, in the order of `chartGroups`. */
  counts: number[]
}

/** Each booking counts on the local day it was requested, in its status's group. */
export function chartColumns(items: readonly Appointment[], now: Date = new Date()): ChartColumn[] {
  const first = addDays(dayStart(now), -6)
  const columns: ChartColumn[] = Array.from({ length: 7 }, (_, i) => {
    const day = addDays(first, i)
    return { weekday: weekdays[day.getDay()]!, date: `${pad2(day.getDate())}/${pad2(day.getMonth() + 1)}`, today: i === 6, total: 0, counts: chartGroups.map(() => 0) }
  })
  for (const a of items) {
    const requested = new Date(a.requestedAt)
    if (Number.isNaN(requested.getTime())) continue
    const day = dayStart(requested)
    const index = Math.round((day.getTime() - first.getTime()) / 86_400_000)
    const column = columns[index]
    if (index < 0 || !column) continue
    const group = chartGroups.findIndex((g) => g.variant === dashboardStatus(a.status).variant)
    column.counts[group]! += 1
    column.total += 1
  }
  return columns
}

// ---- Top services

const serviceIcons: Record<string, string> = {
  VACCINE: 'syringe',
  GROOMING: 'shower',
  BOARDING: 'house',
  LAB_TEST: 'vial',
  TEST: 'vial',
  HOME_VISIT: 'house-medical',
  DEWORM: 'bug',
  PRESCRIPTION: 'pills',
  CHECKUP: 'stethoscope',
}

export const serviceIcon = (category: string) => serviceIcons[category] ?? 'briefcase-medical'

export const serviceRanges = [
  { label: 'Hôm nay', days: 1, size: 100 },
  { label: '7 ngày', days: 7, size: 200 },
  { label: '30 ngày', days: 30, size: 500 },
] as const

// ---- Pets to watch

export interface WatchedPet {
  id: string
  name: string
  species: string
  avatarUrl: string
  healthStatus: string
  ownerId: string
  ownerName: string
}

/** At-risk pets first, then those being monitored, each in the order received; six at most. */
export function petsToWatch(customers: readonly Customer[], limit = 6): WatchedPet[] {
  const pets = customers.flatMap((c) => (c.pets ?? [])
    .filter((p) => p.healthStatus === 'AT_RISK' || p.healthStatus === 'MONITORING')
    .map((p) => ({
      id: p.id, name: p.name, species: speciesText(p.species), avatarUrl: p.avatarUrl ?? '',
      healthStatus: String(p.healthStatus), ownerId: c.id, ownerName: c.fullName,
    })))
  return [...pets.filter((p) => p.healthStatus === 'AT_RISK'), ...pets.filter((p) => p.healthStatus !== 'AT_RISK')].slice(0, limit)
}

/** The sum of every conversation's unread messages. */
export function unreadMessages(conversations: readonly { unreadCount?: number | null }[]): number {
  return conversations.reduce((sum, c) => sum + (typeof c.unreadCount === 'number' ? c.unreadCount : 0), 0)
}
