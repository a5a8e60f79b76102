import type { AppointmentQuery } from '@/core/api/types'
import type { DateRange } from '@/controls/calendar'

export type CalendarMode = 'day' | 'week'

export interface Bounds {
  from: Date
  to: Date
}

function dayStart(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate(), 0, 0, 0, 0)
}

function dayEnd(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate(), 23, 59, 59, 999)
}

export function addDays(date: Date, days: number): Date {
  const moved = new Date(date)
  moved.setDate(moved.getDate() + days)
  return moved
}

function addMonths(date: Date, months: number): Date {
  const moved = new Date(date)
  moved.setMonth(moved.getMonth() + months)
  return moved
}

/** The list opens on the coming week. */
export function defaultDateRange(now: Date = new Date()): DateRange {
  return [new Date(now), addDays(now, 7)]
}

/** An open end of the range reaches three months away from today, so the list stays bounded. */
export function listBounds([start, end]: DateRange, now: Date = new Date()): Bounds {
  return { from: dayStart(start ?? addMonths(now, -3)), to: dayEnd(end ?? addMonths(now, 3)) }
}

export function mondayOf(date: Date): Date {
  const weekday = date.getDay() === 0 ? 7 : date.getDay()
  return dayStart(addDays(date, 1 - weekday))
}

export function calendarBounds(mode: CalendarMode, date: Date): Bounds {
  if (mode === 'day') return { from: dayStart(date), to: dayEnd(date) }
  const monday = mondayOf(date)
  return { from: monday, to: dayEnd(addDays(monday, 6)) }
}

export interface ListFilters {
  range: DateRange
  status: string
  customerId: string
  petId: string
  page: number
  pageSize: number
}

export function listQuery(filters: ListFilters, now: Date = new Date()): AppointmentQuery {
  const { from, to } = listBounds(filters.range, now)
  const query: AppointmentQuery = {
    dateFrom: from.toISOString(),
    dateTo: to.toISOString(),
    page: filters.page - 1,
    size: filters.pageSize,
  }
  if (filters.status) query.status = filters.status
  if (filters.customerId) query.customerId = filters.customerId
  if (filters.petId) query.petId = filters.petId
  return query
}

/** The calendar asks for everything of its day or week in one page. */
export const calendarPageSize = 200

export function calendarQuery(mode: CalendarMode, date: Date): AppointmentQuery {
  const { from, to } = calendarBounds(mode, date)
  return { dateFrom: from.toISOString(), dateTo: to.toISOString(), page: 0, size: calendarPageSize }
}

export function shiftCalendarDate(mode: CalendarMode, date: Date, direction: 1 | -1): Date {
  return addDays(date, direction * (mode === 'day' ? 1 : 7))
}

const weekdayNames = ['Chủ Nhật', 'Thứ Hai', 'Thứ Ba', 'Thứ Tư', 'Thứ Năm', 'Thứ Sáu', 'Thứ Bảy']
const pad2 = (n: number) => String(n).padStart(2, '0')

/** "Thứ Hai, 29/12/2025"; a week "22 – 28/12/2025", or "29/12 – 04/01/2026" across months. */
export function calendarLabel(mode: CalendarMode, date: Date): string {
  if (mode === 'day') {
    return `${weekdayNames[date.getDay()]}, ${pad2(date.getDate())}/${pad2(date.getMonth() + 1)}/${date.getFullYear()}`
  }
  const monday = mondayOf(date)
  const sunday = addDays(monday, 6)
  const end = `${pad2(sunday.getDate())}/${pad2(sunday.getMonth() + 1)}/${sunday.getFullYear()}`
  const sameMonth = monday.getMonth() === sunday.getMonth() && monday.getFullYear() === sunday.getFullYear()
  return sameMonth ? `${pad2(monday.getDate())} – ${end}` : `${pad2(monday.getDate())}/${pad2(monday.getMonth() + 1)} – ${end}`
}
