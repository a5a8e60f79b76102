/**
 * The clinic's weekly schedule and the pure rules read from it: the settings editor, the
 * appointment calendar and the booking popups all decide "open or closed" here.
 */

import type { WorkingDay, WorkingHours } from '@/core/api/types'

export const defaultOpenTime = '08:00'
export const defaultCloseTime = '17:00'
export const defaultLunchStart = '12:00'
export const defaultLunchEnd = '13:00'

/** Minutes since midnight from "HH:MM" or "HH:MM:SS"; null when empty or not numeric. */
export function timeToMinutes(text: string | null | undefined): number | null {
  if (!text) return null
  const [hours, minutes] = text.split(':')
  if (hours === undefined || minutes === undefined) return null
  if (!/^\d+$/.test(hours.trim()) || !/^\d+$/.test(minutes.trim())) return null
  return Number(hours) * 60 + Number(minutes)
}

/** The local weekday with Sunday as 7 instead of 0. */
export function isoWeekday(date: Date): number {
  const day = date.getDay()
  return day === 0 ? 7 : day
}

const weekdayLabels = ['Thứ Hai', 'Thứ Ba', 'Thứ Tư', 'Thứ Năm', 'Thứ Sáu', 'Thứ Bảy', 'Chủ Nhật']

export function weekdayLabel(dayOfWeek: number): string {
  return Number.isInteger(dayOfWeek) && dayOfWeek >= 1 && dayOfWeek <= 7 ? weekdayLabels[dayOfWeek - 1]! : ''
}

export function workingDayFor(date: Date, schedule: WorkingHours | null | undefined): WorkingDay | null {
  if (!schedule || schedule.length === 0) return null
  const weekday = isoWeekday(date)
  return schedule.find((day) => day.dayOfWeek === weekday) ?? null
}

/**
 * Whether the clinic takes visitors at `date`. A schedule that says nothing about the moment
 * (none at all, no entry for the day, unreadable hours) does not block anybody.
 */
export function isOpenAt(date: Date, schedule: WorkingHours | null | undefined): boolean {
  if (!schedule || schedule.length === 0) return true
  const day = workingDayFor(date, schedule)
  if (!day) return true
  if (day.isClosed) return false
  const open = timeToMinutes(day.openTime)
  const close = timeToMinutes(day.closeTime)
  if (open === null || close === null) return true
  const minute = date.getHours() * 60 + date.getMinutes()
  if (minute < open || minute > close) return false
  const lunchStart = timeToMinutes(day.lunchStart)
  const lunchEnd = timeToMinutes(day.lunchEnd)
  if (lunchStart !== null && lunchEnd !== null && lunchStart <= minute && minute < lunchEnd) return false
  return true
}

export const closeBeforeOpen = 'Giờ đóng cửa phải sau giờ mở cửa'
export const lunchStartMissing = 'Vui lòng chọn giờ bắt đầu nghỉ trưa'
export const lunchEndMissing = 'Vui lòng chọn giờ kết thúc nghỉ trưa'
export const lunchEndBeforeStart = 'Giờ kết thúc nghỉ trưa phải sau giờ bắt đầu'
export const lunchOutsideHours = 'Giờ nghỉ trưa phải nằm trong khung giờ làm việc'

export type DayErrors = Partial<Record<'closeTime' | 'lunchStart' | 'lunchEnd', string>>

export function validateWorkingDay(day: WorkingDay): DayErrors {
  if (day.isClosed) return {}
  const errors: DayErrors = {}
  const open = timeToMinutes(day.openTime)
  const close = timeToMinutes(day.closeTime)
  const hoursReadable = open !== null && close !== null
  if (hoursReadable && close <= open) errors.closeTime = closeBeforeOpen
  if (day.lunchStart || day.lunchEnd) {
    const start = timeToMinutes(day.lunchStart)
    const end = timeToMinutes(day.lunchEnd)
    if (start === null) errors.lunchStart = lunchStartMissing
    else if (end === null) errors.lunchEnd = lunchEndMissing
    else if (end <= start) errors.lunchEnd = lunchEndBeforeStart
    else if (!errors.closeTime && hoursReadable && (start < open || end > close)) errors.lunchStart = lunchOutsideHours
  }
  return errors
}

export function isScheduleValid(schedule: WorkingHours): boolean {
  return schedule.every((day) => Object.keys(validateWorkingDay(day)).length === 0)
}

export function defaultWorkingDay(dayOfWeek: number): WorkingDay {
  return {
    dayOfWeek,
    isClosed: dayOfWeek === 7,
    openTime: defaultOpenTime,
    closeTime: defaultCloseTime,
    lunchStart: null,
    lunchEnd: null,
  }
}

export function defaultWeek(): WorkingHours {
  return [1, 2, 3, 4, 5, 6, 7].map(defaultWorkingDay)
}
