import type { AppNotification } from '@/core/api/types'

/** How often the bell asks for the unread count while it is shown. */
export const unreadPollMs = 20_000

export interface NotificationLook {
  icon: string
  /** Tailwind text colour of the icon. */
  colour: string
}

const info: NotificationLook = { icon: 'circle-info', colour: 'text-slate-400' }

const looks: Record<string, NotificationLook> = {
  BOOKING: { icon: 'calendar-check', colour: 'text-brand-600' },
  REMINDER: { icon: 'bell', colour: 'text-amber-500' },
  AI_CHECK: { icon: 'robot', colour: 'text-sky-500' },
}

export function notificationLook(type: string): NotificationLook {
  return looks[type] ?? info
}

/** The in-portal path a notification opens, or null when it opens nothing. */
export function notificationTarget(n: Pick<AppNotification, 'type' | 'targetId' | 'redirectLink'>): string | null {
  if (n.redirectLink) return n.redirectLink
  const id = n.targetId ? encodeURIComponent(n.targetId) : ''
  switch (n.type) {
    case 'BOOKING':
      return id ? `/appointments/${id}` : '/appointments'
    case 'CHAT':
      return '/messages'
    case 'MEDICAL_RECORD':
      return id ? `/records/${id}` : '/records'
    case 'REMINDER':
      return '/reminders'
    default:
      return null
  }
}

/** "Vừa xong", "5 phút trước", "2 giờ trước", "3 ngày trước", then the date (8/3/2026). */
export function ageText(createdAt: number | string, now: Date = new Date()): string {
  const at = new Date(createdAt)
  if (Number.isNaN(at.getTime())) return ''
  const minutes = Math.floor((now.getTime() - at.getTime()) / 60_000)
  if (minutes < 1) return 'Vừa xong'
  if (minutes < 60) return `${minutes} phút trước`
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return `${hours} giờ trước`
  const days = Math.floor(hours / 24)
  if (days < 7) return `${days} ngày trước`
  return `${at.getDate()}/${at.getMonth() + 1}/${at.getFullYear()}`
}

/** A count above 99 reads "99+"; nothing is shown for 0. */
export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(count)
}
