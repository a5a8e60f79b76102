import type { CallFunction } from '../client'
import type { Id } from '../types/common'
import type { ChatMessage, Conversation } from '../types/chat'
import { enc } from './request'

export function chatService(call: CallFunction) {
  const messages = (customerId: Id) => `/api/v1/chat/conversations/${enc(customerId)}/messages`
  return {
    getConversations: () => call<Conversation[]>('GET', '/api/v1/chat/conversations'),
    /** Oldest first. */
    getMessages: (customerId: Id) => call<ChatMessage[]>('GET', messages(customerId)),
    sendMessage: (customerId: Id, content: string) => call<ChatMessage>('POST', messages(customerId), { content }),
  }
}
