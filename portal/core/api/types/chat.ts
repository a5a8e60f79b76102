import type { Id, Timestamp } from './common'

export type SenderType = 'PROVIDER' | 'CUSTOMER'

/** Keyed by its customer, which is also its key in the chat paths. */
export interface Conversation {
  customerId: Id
  customerName?: string | null
  customerPhone?: string | null
  customerAvatarUrl?: string | null
  lastMessage: string
  lastSenderType?: SenderType | ''
  lastMessageAt?: Timestamp | null
  unreadCount: number
  customerOnline?: boolean
}

export interface ChatMessage {
  /** A message arriving with a known id replaces the one in the thread. */
  id: Id
  customerId: Id
  senderType: SenderType
  /** `APPOINTMENT_CARD`, `REMINDER_CARD` or another value for a plain message. */
  messageType?: string | null
  /** The appointment or reminder a card shows. */
  refId?: Id | null
  content?: string | null
  imageUrl?: string | null
  recalled?: boolean
  createdAt: Timestamp
}
