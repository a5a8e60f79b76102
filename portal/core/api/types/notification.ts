/** A staff user's notification (named apart from the browser's `Notification`). */
export interface AppNotification {
  id: string | number
  /** `BOOKING`, `CHAT`, `MEDICAL_RECORD`, `REMINDER`, `AI_CHECK` or another kind. */
  type: string
  title: string
  content: string
  /** Milliseconds since 1970, or a date-time text. */
  createdAt: number | string
  read: boolean
  targetId?: string | null
  /** An in-portal path that wins over the type's target. */
  redirectLink?: string | null
}
