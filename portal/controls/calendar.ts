/** Calendar arithmetic for the date pickers. Dates are local and compared as calendar days. */

export type DateRange = [Date | null, Date | null]

export const weekdayHeaders = ['CN', 'T2', 'T3', 'T4', 'T5', 'T6', 'T7'] as const

export function startOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate())
}

/** Negative, zero or positive as a is before, on or after b, ignoring the time of day. */
export function compareDays(a: Date, b: Date): number {
  return startOfDay(a).getTime() - startOfDay(b).getTime()
}

export function sameDay(a: Date | null | undefined, b: Date | null | undefined): boolean {
  return !!a && !!b && compareDays(a, b) === 0
}

function pad2(n: number): string {
  return String(n).padStart(2, '0')
}

/** 07/03/2025 */
export function formatDay(date: Date): string {
  return `${pad2(date.getDate())}/${pad2(date.getMonth() + 1)}/${date.getFullYear()}`
}

export function singleLabel(date: Date | null | undefined): string {
  return date ? formatDay(date) : 'Chọn ngày'
}

export function rangeLabel([start, end]: DateRange): string {
  if (start && end) return `${formatDay(start)} - ${formatDay(end)}`
  if (start) return formatDay(start)
  return 'Chọn khoảng ngày'
}

/** "Tháng 3, 2025" for a zero-based month. */
export function monthTitle(year: number, month: number): string {
  return `Tháng ${month + 1}, ${year}`
}

/** Moves a (year, zero-based month) by delta months. */
export function shiftMonth(year: number, month: number, delta: number): { year: number; month: number } {
  const d = new Date(year, month + delta, 1)
  return { year: d.getFullYear(), month: d.getMonth() }
}

/**
 * The days shown for a month: whole weeks from Sunday, the leading and trailing days of the
 * neighbouring months included (as null, so they render as blanks).
 */
export function monthGrid(year: number, month: number): (Date | null)[][] {
  const first = new Date(year, month, 1)
  const daysInMonth = new Date(year, month + 1, 0).getDate()
  const cells: (Date | null)[] = Array.from({ length: first.getDay() }, () => null)
  for (let day = 1; day <= daysInMonth; day++) cells.push(new Date(year, month, day))
  while (cells.length % 7 !== 0) cells.push(null)
  const weeks: (Date | null)[][] = []
  for (let i = 0; i < cells.length; i += 7) weeks.push(cells.slice(i, i + 7))
  return weeks
}

export function isBeforeMin(day: Date, minDate: Date | null | undefined): boolean {
  return !!minDate && compareDays(day, minDate) < 0
}

export interface RangePress {
  range: DateRange
  close: boolean
}

/**
 * One press in the range picker. A press with no start, or with both ends set, starts a new
 * range; with only a start, a day before it swaps into the start, any other day ends the range.
 */
export function pressRangeDay([start, end]: DateRange, day: Date): RangePress {
  const picked = startOfDay(day)
  if (!start || end) return { range: [picked, null], close: false }
  if (compareDays(picked, start) < 0) return { range: [picked, startOfDay(start)], close: true }
  return { range: [startOfDay(start), picked], close: true }
}

export function isBetween(day: Date, [start, end]: DateRange): boolean {
  return !!start && !!end && compareDays(day, start) > 0 && compareDays(day, end) < 0
}

/** The month a picker opens on: the chosen date's (range: start, else end), else the one shown last. */
export function openingMonth(chosen: Date | null | undefined, lastShown: { year: number; month: number }) {
  return chosen ? { year: chosen.getFullYear(), month: chosen.getMonth() } : lastShown
}

export function isAfterMax(day: Date, maxDate: Date | null | undefined): boolean {
  return !!maxDate && compareDays(day, maxDate) > 0
}

/** A whole month that lies outside [minDate, maxDate], so the month jump cannot land on it. */
export function monthOutside(year: number, month: number, minDate?: Date | null, maxDate?: Date | null): boolean {
  return isBeforeMin(new Date(year, month + 1, 0), minDate) || isAfterMax(new Date(year, month, 1), maxDate)
}

export function yearOutside(year: number, minDate?: Date | null, maxDate?: Date | null): boolean {
  return isBeforeMin(new Date(year, 11, 31), minDate) || isAfterMax(new Date(year, 0, 1), maxDate)
}

/** The twelve years shown together by the year jump, the page holding `year`. */
export function yearPage(year: number): number[] {
  const first = year - (((year % 12) + 12) % 12)
  return Array.from({ length: 12 }, (_, i) => first + i)
}

export const monthNames = Array.from({ length: 12 }, (_, i) => `Tháng ${i + 1}`)
