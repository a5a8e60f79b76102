import { computed, onScopeDispose } from 'vue'
import { useApi } from '@/core/api'
import type { AppNotification } from '@/core/api/types'
import { useAction } from '@/core/loading/useAction'
import { useLoad } from '@/core/loading/useLoad'
import { unreadPollMs } from './notificationFormat'

export const notificationsLoadFailed = 'Không thể tải thông báo'

/**
 * The bell's data: the unread count, asked at once and every 20 s while the bell is shown (a
 * failed poll keeps the last count: the badge is a hint, not a figure to act on), the list of
 * the open panel, and the two ways of marking read.
 */
export function useNotificationBell() {
  const api = useApi()
  const unread = useLoad(() => api.notification.unreadCount())
  const list = useLoad(async () => {
    const answer = await api.notification.list(false)
    return Array.isArray(answer) ? answer : []
  })
  const count = computed(() => unread.data.value ?? 0)

  void unread.reload()
  const timer = setInterval(() => void unread.reload(), unreadPollMs)
  onScopeDispose(() => clearInterval(timer))

  const markRead = useAction((notification: AppNotification) => api.notification.markRead(notification.id), {
    failure: 'Không thể đánh dấu thông báo đã đọc',
    key: (notification) => String(notification.id),
    done: (_, notification) => {
      notification.read = true
      unread.data.value = Math.max(0, count.value - 1)
    },
  })

  const markAllRead = useAction(() => api.notification.markAllRead(), {
    failure: 'Không thể đánh dấu đã đọc tất cả',
    done: () => {
      for (const notification of list.data.value ?? []) notification.read = true
      unread.data.value = 0
    },
  })

  return {
    count,
    list,
    /** Each opening of the panel starts from "Đang tải...", not from the list of the last one. */
    openList() {
      list.data.value = undefined
      return list.reload()
    },
    recount: unread.reload,
    markRead,
    markAllRead,
  }
}
