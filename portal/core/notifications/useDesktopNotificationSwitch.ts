import { computed, ref } from 'vue'
import { desktopNotificationsWanted, rememberDesktopNotifications, type NotificationHost } from './desktopNotifications'

export const notificationsUnsupported = 'Trình duyệt này không hỗ trợ thông báo trên màn hình.'
export const notificationsBlocked =
  'Trình duyệt đang chặn thông báo của trang này. Hãy cho phép thông báo trong cài đặt trang web của trình duyệt rồi bật lại.'

/**
 * The user's one switch for desktop notifications. It reads on only when they are wanted and the
 * page may show them, so a browser that has not been asked yet shows it off: switching it on is
 * the user's gesture the browser needs before it asks.
 */
export function useDesktopNotificationSwitch(host: NotificationHost | null, owner: () => string | null) {
  const wanted = ref(owner() !== null && desktopNotificationsWanted(owner()!))
  const permission = ref<NotificationPermission | null>(host?.permission() ?? null)
  const on = computed(() => wanted.value && permission.value === 'granted')

  /** Null when done, else the reason the switch stays off. */
  async function set(next: boolean): Promise<string | null> {
    const user = owner()
    if (!user) return null
    if (!next) {
      rememberDesktopNotifications(user, false)
      wanted.value = false
      return null
    }
    if (!host) return notificationsUnsupported
    // Asked first, while the click still counts as the user's gesture.
    permission.value = host.permission() === 'granted' ? 'granted' : await host.requestPermission()
    if (permission.value !== 'granted') return notificationsBlocked
    rememberDesktopNotifications(user, true)
    wanted.value = true
    return null
  }

  return { on, supported: host !== null, set }
}
