import type { Appointment, ChatMessage } from '@/core/api/types'

const groupWindowMs = 5 * 60 * 1000

const two = (n: number) => String(n).padStart(2, '0')

function date(iso: string | null | undefined): Date | null {
  if (!iso) return null
  const d = new Date(iso)
  return Number.isNaN(d.getTime()) ? null : d
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()
}

export function clockTime(iso: string | null | undefined): string {
  const d = date(iso)
  return d ? `${two(d.getHours())}:${two(d.getMinutes())}` : ''
}

/** DD/MM HH:MM, for cards. */
export function cardTime(iso: string | null | undefined): string {
  const d = date(iso)
  return d ? `${two(d.getDate())}/${two(d.getMonth() + 1)} ${clockTime(iso)}` : ''
}

/** Today's messages by their time, older ones by their day. */
export function listTime(iso: string | null | undefined, now: Date): string {
  const d = date(iso)
  if (!d) return ''
  return sameDay(d, now) ? clockTime(iso) : `${two(d.getDate())}/${two(d.getMonth() + 1)}`
}

export function dayLabel(iso: string | null | undefined, now: Date): string {
  const d = date(iso)
  if (!d) return ''
  if (sameDay(d, now)) return 'Hôm nay'
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1)
  if (sameDay(d, yesterday)) return 'Hôm qua'
  const day = `${two(d.getDate())}/${two(d.getMonth() + 1)}`
  return d.getFullYear() === now.getFullYear() ? day : `${day}/${d.getFullYear()}`
}

/** A new local day starts here; a message without a time always opens one. */
export function startsDay(previous: ChatMessage | undefined, message: ChatMessage): boolean {
  const a = date(previous?.createdAt)
  const b = date(message.createdAt)
  return !a || !b || !sameDay(a, b)
}

/** Same sender, same day and less than five minutes apart: drawn as one group. */
export function grouped(previous: ChatMessage | undefined, message: ChatMessage | undefined): boolean {
  if (!previous || !message || previous.senderType !== message.senderType) return false
  const a = date(previous.createdAt)
  const b = date(message.createdAt)
  return !!a && !!b && sameDay(a, b) && Math.abs(b.getTime() - a.getTime()) < groupWindowMs
}

export interface ThreadRow {
  message: ChatMessage
  divider: string | null
  /** Drawn close to the previous message. */
  joined: boolean
  /** The customer's picture, drawn on the last message of their group only. */
  showsPicture: boolean
}

export function threadRows(thread: readonly ChatMessage[], now: Date): ThreadRow[] {
  return thread.map((message, i) => {
    const previous = thread[i - 1]
    const next = thread[i + 1]
    return {
      message,
      divider: startsDay(previous, message) ? dayLabel(message.createdAt, now) : null,
      joined: grouped(previous, message),
      showsPicture: message.senderType === 'CUSTOMER' && !grouped(message, next),
    }
  })
}

export function cardServices(appointment: Pick<Appointment, 'services' | 'service'>): string {
  const names = (appointment.services ?? []).map((s) => s.name).filter(Boolean)
  if (names.length > 0) return names.join(' + ')
  return appointment.service?.name || 'Lịch hẹn'
}
