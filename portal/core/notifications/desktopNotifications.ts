import type { AppNotification, AuthUser } from '@/core/api/types'
import { notificationTarget } from '@/core/frame/notificationFormat'

/** One new notification as the clinic's notifications topic announces it: the bell's fields. */
export type Announcement = Pick<AppNotification, 'type' | 'title' | 'content' | 'targetId' | 'redirectLink'>

/** A desktop notification to raise, and where its click leads. */
export interface DesktopNotice {
  title: string
  /** One line about what happened, then the clinic's name. */
  body: string
  /** Notices about the same booking, conversation or reminder replace each other. */
  tag: string
  route: string
}

/** What the page can do with desktop notifications; the platform module supplies it. */
export interface NotificationHost {
  permission(): NotificationPermission
  /** Browsers grant it only from a user gesture; the shell has granted it already. */
  requestPermission(): Promise<NotificationPermission>
  /** Whether the user is looking at this window now. */
  focused(): boolean
  show(notice: DesktopNotice, onClick: () => void): void
  focusWindow(): void
}

/** Only what owners do in their app reaches the desktop; the rest waits in the bell. */
const raisedTypes = new Set(['BOOKING', 'CHAT', 'REMINDER'])
const lineLimit = 120

function oneLine(text: string): string {
  const line = text.replace(/\s+/g, ' ').trim()
  return line.length > lineLimit ? `${line.slice(0, lineLimit - 1).trimEnd()}…` : line
}

const optionalText = (value: unknown) => value === null || value === undefined || typeof value === 'string'

/** The announcement in a topic message, or null when the body is not one. */
export function parseAnnouncement(body: string): Announcement | null {
  let value: unknown
  try {
    value = JSON.parse(body)
  } catch {
    return null
  }
  if (typeof value !== 'object' || value === null) return null
  const n = value as Record<string, unknown>
  if (typeof n.type !== 'string' || typeof n.title !== 'string' || typeof n.content !== 'string') return null
  if (!optionalText(n.targetId) || !optionalText(n.redirectLink)) return null
  return {
    type: n.type,
    title: n.title,
    content: n.content,
    targetId: (n.targetId as string | null | undefined) ?? null,
    redirectLink: (n.redirectLink as string | null | undefined) ?? null,
  }
}

/** The desktop notification for an announcement, or null for kinds that stay in the bell. */
export function desktopNotice(n: Announcement, clinicName: string): DesktopNotice | null {
  if (!raisedTypes.has(n.type)) return null
  const route = notificationTarget(n)
  if (!route) return null
  const line = oneLine(n.content)
  return {
    title: oneLine(n.title),
    body: clinicName ? `${line}\n${clinicName}` : line,
    tag: `${n.type}:${route}`,
    route,
  }
}

/** Whose switch applies: each user of a shared machine has their own. */
export function preferenceOwner(user: AuthUser | null): string | null {
  return user ? user.id ?? user.email : null
}

const preferenceKey = (userKey: string) => `desktop_notifications:${userKey}`

/** On unless this user switched them off on this machine. */
export function desktopNotificationsWanted(userKey: string): boolean {
  return localStorage.getItem(preferenceKey(userKey)) !== 'off'
}

export function rememberDesktopNotifications(userKey: string, on: boolean) {
  localStorage.setItem(preferenceKey(userKey), on ? 'on' : 'off')
}

export interface NotifierDeps {
  host: NotificationHost
  /** The signed-in user's storage key, or null when nobody is signed in. */
  userKey(): string | null
  clinicName(): string
  navigate(route: string): void
}

/**
 * Handles one message of the notifications topic: raises it on the desktop when the user is
 * elsewhere, wants it and the page may notify. Staff looking at the window see the bell instead.
 */
export function createDesktopNotifier(deps: NotifierDeps) {
  return (body: string) => {
    const user = deps.userKey()
    if (!user || deps.host.focused() || !desktopNotificationsWanted(user)) return
    if (deps.host.permission() !== 'granted') return
    const announcement = parseAnnouncement(body)
    const notice = announcement && desktopNotice(announcement, deps.clinicName())
    if (!notice) return
    deps.host.show(notice, () => {
      deps.host.focusWindow()
      deps.navigate(notice.route)
    })
  }
}
