import {
  defaultCloseTime, defaultLunchEnd, defaultLunchStart, defaultOpenTime, defaultWorkingDay,
} from '@/core/clinic/workingHours'
import type { WorkingDay, WorkingHours } from '@/core/api/types'

export const hoursInvalid =
  'Vui lòng kiểm tra lại giờ làm việc, giờ đóng cửa phải sau giờ mở cửa và giờ nghỉ trưa phải hợp lệ'
export const hoursSaved = 'Đã lưu giờ làm việc'
export const hoursSaveFailed = 'Không thể lưu giờ làm việc'

/**
 * The editor's seven rows from a received schedule, Monday first. Only a complete week is
 * taken; anything else (absent, partial, too long) leaves the editor as it was.
 */
export function editorFromSchedule(received: unknown, current: WorkingHours): WorkingHours {
  if (!Array.isArray(received) || received.length !== 7) return current
  const days = received as WorkingDay[]
  return [1, 2, 3, 4, 5, 6, 7].map((d) => {
    const found = days.find((day) => day?.dayOfWeek === d)
    return found ? { ...found } : defaultWorkingDay(d)
  })
}

/** Closing a day forgets its hours but keeps the lunch times; opening it restores defaults. */
export function withOpen(day: WorkingDay, open: boolean): WorkingDay {
  if (!open) return { ...day, isClosed: true, openTime: null, closeTime: null }
  return { ...day, isClosed: false, openTime: day.openTime || defaultOpenTime, closeTime: day.closeTime || defaultCloseTime }
}

export function hasLunch(day: WorkingDay): boolean {
  return !!day.lunchStart && !!day.lunchEnd
}

export function withLunch(day: WorkingDay, on: boolean): WorkingDay {
  if (!on) return { ...day, lunchStart: null, lunchEnd: null }
  return { ...day, lunchStart: day.lunchStart || defaultLunchStart, lunchEnd: day.lunchEnd || defaultLunchEnd }
}

/** Tuesday to Friday become copies of Monday; the weekend keeps its own hours. */
export function copyMondayToWeekdays(list: WorkingHours): WorkingHours {
  const monday = list.find((day) => day.dayOfWeek === 1)
  if (!monday) return list
  return list.map((day) => (day.dayOfWeek >= 2 && day.dayOfWeek <= 5 ? { ...monday, dayOfWeek: day.dayOfWeek } : day))
}
