import type { Appointment, ChatMessage, Conversation, Customer } from '@/core/api/types'

export const recalledText = 'Tin nhắn đã thu hồi'
export const pictureText = '[Hình ảnh]'

/** A customer without messages yet, listed so that staff can start the chat. */
export function emptyConversation(customer: Pick<Customer, 'id' | 'fullName' | 'phone' | 'avatarUrl'>): Conversation {
  return {
    customerId: customer.id,
    customerName: customer.fullName,
    customerPhone: customer.phone ?? null,
    customerAvatarUrl: customer.avatarUrl ?? null,
    lastMessage: '',
    lastSenderType: '',
    lastMessageAt: null,
    unreadCount: 0,
    customerOnline: false,
  }
}

/**
 * The conversations as received, then every other customer with an app account as an empty
 * conversation, by name. Walk-in records cannot chat until they are claimed.
 */
export function mergeConversations(conversations: readonly Conversation[], customers: readonly Customer[]): Conversation[] {
  const talking = new Set(conversations.map((c) => c.customerId))
  const others = customers
    .filter((c) => c.status !== 'UNCLAIMED' && !talking.has(c.id))
    .sort((a, b) => (a.fullName ?? '').localeCompare(b.fullName ?? ''))
    .map(emptyConversation)
  return [...conversations, ...others]
}

export function onlineIds(conversations: readonly Conversation[]): Set<string> {
  return new Set(conversations.filter((c) => c.customerOnline).map((c) => c.customerId))
}

/** The name in any case, the phone as typed. */
export function filterConversations(list: readonly Conversation[], query: string): Conversation[] {
  const q = query.trim().toLowerCase()
  if (!q) return [...list]
  return list.filter((c) => (c.customerName ?? '').toLowerCase().includes(q) || (c.customerPhone ?? '').includes(q))
}

export function previewOf(message: Pick<ChatMessage, 'recalled' | 'content'>): string {
  if (message.recalled) return recalledText
  return message.content || pictureText
}

export function countsAsUnread(message: ChatMessage, openCustomerId: string | null): boolean {
  return message.senderType === 'CUSTOMER' && message.customerId !== openCustomerId && !message.recalled
}

/**
 * The list after a message: its conversation updated and moved to the top. Null when the list
 * does not hold the customer, which the screen answers by loading the list again.
 */
export function withMessage(list: readonly Conversation[], message: ChatMessage, unread: boolean, now: Date): Conversation[] | null {
  const index = list.findIndex((c) => c.customerId === message.customerId)
  if (index < 0) return null
  const entry = list[index]!
  const updated: Conversation = {
    ...entry,
    lastMessage: previewOf(message),
    lastSenderType: message.senderType,
    lastMessageAt: now.toISOString(),
    unreadCount: entry.unreadCount + (unread ? 1 : 0),
  }
  return [updated, ...list.slice(0, index), ...list.slice(index + 1)]
}

/** A message with the id of one already in the thread replaces it; any other is appended. */
export function withThreadMessage(thread: readonly ChatMessage[], message: ChatMessage): ChatMessage[] {
  const index = thread.findIndex((m) => m.id === message.id)
  if (index < 0) return [...thread, message]
  return thread.map((m, i) => (i === index ? message : m))
}

/** Which presence topics to drop and which to add so that exactly the listed customers are heard. */
export function presencePlan(subscribed: Iterable<string>, listed: readonly Conversation[]): { drop: string[]; add: string[] } {
  const wanted = new Set(listed.map((c) => c.customerId))
  const held = new Set(subscribed)
  return {
    drop: [...held].filter((id) => !wanted.has(id)),
    add: [...wanted].filter((id) => !held.has(id)),
  }
}

/** A live body as JSON; null for one that does not parse. */
export function parseBody(body: string): unknown {
  try {
    return JSON.parse(body) as unknown
  } catch {
    return null
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null
}

export function asChatMessage(body: string): ChatMessage | null {
  const value = parseBody(body)
  return isObject(value) && typeof value.id === 'string' && typeof value.customerId === 'string'
    ? (value as unknown as ChatMessage)
    : null
}

/** The online set after a presence body; the same set for a body that does not parse. */
export function withPresence(online: ReadonlySet<string>, body: string): Set<string> {
  const value = parseBody(body)
  const next = new Set(online)
  if (!isObject(value) || typeof value.userId !== 'string') return next
  if (value.online === true) next.add(value.userId)
  else next.delete(value.userId)
  return next
}

/** The first booking still ahead that is waiting or confirmed. */
export function nextAppointment(appointments: readonly Appointment[]): Appointment | null {
  const open = appointments.filter((a) => a.status === 'PENDING' || a.status === 'CONFIRMED')
  open.sort((a, b) => new Date(a.requestedAt).getTime() - new Date(b.requestedAt).getTime())
  return open[0] ?? null
}
