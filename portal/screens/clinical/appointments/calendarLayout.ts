import type { WorkingHours } from '@/core/api/types'
import { timeToMinutes } from '@/core/clinic/workingHours'

const pad2 = (n: number) => String(n).padStart(2, '0')

/** The grid runs over the clinic's whole hours: opening rounded down, closing rounded up. */
export function visibleHours(start: string | null | undefined, end: string | null | undefined): { min: string; max: string } {
  const open = timeToMinutes(start)
  const close = timeToMinutes(end)
  const first = open === null ? 7 : Math.floor(open / 60)
  const last = close === null ? 19 : Math.min(24, Math.ceil(close / 60))
  return { min: `${pad2(first)}:00:00`, max: `${pad2(last > first ? last : first + 1)}:00:00` }
}

export interface BusinessPeriod {
  /** 0 is Sunday, as the calendar counts. */
  daysOfWeek: number[]
  startTime: string
  endTime: string
}

/** Open periods of each open day, split around lunch; closed times stay outside them. */
export function businessPeriods(schedule: WorkingHours | null | undefined): BusinessPeriod[] {
  const periods: BusinessPeriod[] = []
  for (const day of schedule ?? []) {
    if (day.isClosed || !day.openTime || !day.closeTime) continue
    const days = [day.dayOfWeek % 7]
    const open = day.openTime.slice(0, 5)
    const close = day.closeTime.slice(0, 5)
    if (day.lunchStart && day.lunchEnd) {
      periods.push({ daysOfWeek: days, startTime: open, endTime: day.lunchStart.slice(0, 5) })
      periods.push({ daysOfWeek: days, startTime: day.lunchEnd.slice(0, 5), endTime: close })
    } else {
      periods.push({ daysOfWeek: days, startTime: open, endTime: close })
    }
  }
  return periods
}

export const cardWidth = 288
const gap = 10
const cardRoom = 320

/**
 * Where the event card goes: right of the event, or left of it when the window is too narrow
 * there; never off the left edge, and high enough to show whole.
 */
export function cardPosition(event: { left: number; right: number; top: number }, viewport: { width: number; height: number }) {
  let left = event.right + gap
  if (left + cardWidth > viewport.width) left = event.left - gap - cardWidth
  left = Math.max(gap, left)
  const top = Math.min(event.top, viewport.height - cardRoom)
  return { left, top }
}

export const eventMinutes = 30

export function eventEnd(start: Date): Date {
  return new Date(start.getTime() + eventMinutes * 60_000)
}

