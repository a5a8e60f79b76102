import { reactive } from 'vue'

export interface PushToast {
  id: number
  title: string
  body: string
  data?: Record<string, unknown>
}

const toasts = reactive<PushToast[]>([])

function dismiss(id: number) {
  const index = toasts.findIndex((toast) => toast.id === id)
  if (index >= 0) toasts.splice(index, 1)
}

/** Push notifications that arrive while the portal is open are shown as these toasts. */
export const PushToastService = {
  toasts: toasts as readonly PushToast[],
  show(title: string, body: string, data?: Record<string, unknown>, duration = 8000): number {
    const id = Date.now() + Math.random()
    toasts.push({ id, title, body, data })
    setTimeout(() => dismiss(id), duration)
    return id
  },
  dismiss,
}
