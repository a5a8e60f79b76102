import type { CallFunction } from '../client'
import type { AppNotification } from '../types/notification'
import { enc } from './request'

export function notificationService(call: CallFunction) {
  return {
    list: (unreadOnly = false) => call<AppNotification[]>('GET', '/api/v1/notifications', { unreadOnly }),
    /** The count, or 0 when the answer carries none. */
    unreadCount: async (): Promise<number> => {
      const answer = await call<{ count?: number } | undefined>('GET', '/api/v1/notifications/unread-count')
      return typeof answer?.count === 'number' ? answer.count : 0
    },
    markRead: (id: string | number) => call<void>('PATCH', `/api/v1/notifications/${enc(id)}/read`),
    markAllRead: () => call<void>('PATCH', '/api/v1/notifications/read-all'),
  }
}
