import { reactive } from 'vue'

export interface PushToast {
  id: number
  title: string
  body: string
  data?: Record<string, unknown>
}

/** Font Awesome icon of a toast, chosen by the `type` its push message carries. */
const iconsByType: Record<string, string> = {
  APPOINTMENT_NEW: 'calendar-check',
  APPOINTMENT_CANCELLED: 'calendar-check',
  APPOINTMENT: 'calendar-check',
  REMINDER: 'bell',
  CHAT: 'comment',
  MEDICAL_RECORD: 'notes-medical',
}

export function pushToastIcon(data?: Record<string, unknown>): string {
  const type = data?.type
  return (typeof type === 'string' && Object.hasOwn(iconsByType, type) && iconsByType[type]) || 'circle-info'
}

const toasts = reactive<PushToast[]>([])

function dismiss(id: number) {
  const index = toasts.findIndex((toast) => toast.id === id)
  if (index >= 0) toasts.splice(index, 1)
}

/** Push notifications that arrive while the portal is open are shown as these toasts. */
export const PushToastService = {
  toasts: toasts as readonly PushToast[],
  /** A duration of 0 or less keeps the toast until it is closed. */
  show(title: string, body: string, data?: Record<string, unknown>, duration = 8000): number {
    const id = Date.now() + Math.random()
    toasts.push({ id, title, body, data })
    if (duration > 0) setTimeout(() => dismiss(id), duration)
    return id
  },
  dismiss,
}
