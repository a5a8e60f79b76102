import type { Id, PageQuery, Timestamp } from './common'

export type ReminderType = 'VACCINE' | 'CHECKUP' | 'DEWORM' | 'MEDICINE' | 'FEEDING' | 'GROOMING' | 'OTHER'
export type ReminderStatus = 'ACTIVE' | 'DONE' | 'CANCELLED'
export type ReminderChannel = 'PUSH' | 'SMS' | 'ZALO' | 'EMAIL'

export interface ReminderSendLog {
  id: Id
  channel: ReminderChannel | string
  /** `SENT`, `PENDING` (being delivered), `SKIPPED`, `FAILED`, `CAPPED` or another value. */
  status: string
  statusLabel?: string | null
  /** `AUTO` (the service's own pass) or `MANUAL` (a member of staff). */
  source?: 'AUTO' | 'MANUAL' | string | null
  sourceLabel?: string | null
  sentAt?: Timestamp | null
  content?: string | null
}

export interface Reminder {
  id: Id
  petId: Id
  pet?: { name: string; species?: string | null; avatarUrl?: string | null } | null
  customer?: { id?: Id; fullName?: string | null } | null
  type: ReminderType | string
  title: string
  /** The clinic's own note, never shown to the owner. */
  note?: string | null
  dueDate: Timestamp
  channels: (ReminderChannel | string)[]
  status: ReminderStatus | string
  sentNotificationAt?: Timestamp | null
  ownerApproved?: boolean
  /** Whether staff may send it by hand now, as the service judged when it answered. */
  canSend: boolean
  /** Why not, when a rule says so; null when it may be sent. */
  sendBlockedReason: string | null
  /** When the resend cooldown that alone stops a send ends; null when none runs. */
  nextSendAt: Timestamp | null
  /** The single record only. */
  sendLogs?: ReminderSendLog[]
}

export interface ReminderQuery extends PageQuery {
  type?: ReminderType | string
  status?: ReminderStatus | string
  search?: string
  dateFrom?: Timestamp
  dateTo?: Timestamp
}

export interface ReminderBreakdown {
  key: string
  label: string
  count: number
  percent: number
}

/** Deltas are signed changes against the previous week, in percent. */
export interface ReminderSummary {
  total: number
  dueSoon: number
  overdue: number
  doneThisWeek: number
  totalDeltaPercent?: number | null
  dueSoonDeltaPercent?: number | null
  overdueDeltaPercent?: number | null
  doneThisWeekDeltaPercent?: number | null
  byType: ReminderBreakdown[]
  byChannel: ReminderBreakdown[]
  /** 24 when absent. */
  resendCooldownHours?: number | null
}

/** Identified by its pet and type together. */
export interface ReminderSuggestion {
  petId: Id
  type: ReminderType | string
  typeLabel?: string | null
  petName?: string | null
  petSpecies?: string | null
  petAvatarUrl?: string | null
  customerName?: string | null
  lastVisitDate?: Timestamp | null
  lastTitle?: string | null
  suggestedDueDate: Timestamp
  /** Negative when overdue. */
  daysUntilDue: number
  overdue: boolean
}

export interface NewReminder {
  petId: Id
  type: ReminderType | string
  title: string
  dueDate: Timestamp
  channels: (ReminderChannel | string)[]
  note?: string
}

export interface ReminderUpdate {
  title: string
  dueDate: Timestamp
  note: string
}
