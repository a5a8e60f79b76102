import { reactive } from 'vue'

export type SnackbarType = 'success' | 'error' | 'warning' | 'info'

export interface SnackbarMessage {
  id: number
  message: string
  type: SnackbarType
}

const messages = reactive<SnackbarMessage[]>([])

function remove(id: number) {
  const index = messages.findIndex((entry) => entry.id === id)
  if (index >= 0) messages.splice(index, 1)
}

function show(message: string, type: SnackbarType = 'info', duration = 3000): number {
  const id = Date.now() + Math.random()
  messages.push({ id, message, type })
  setTimeout(() => remove(id), duration)
  return id
}

/** Transient messages at the top right; every screen announces outcomes through it. */
export const SnackbarService = {
  messages: messages as readonly SnackbarMessage[],
  show,
  success: (message: string, duration?: number) => show(message, 'success', duration),
  error: (message: string, duration?: number) => show(message, 'error', duration),
  info: (message: string, duration?: number) => show(message, 'info', duration),
  warning: (message: string, duration?: number) => show(message, 'warning', duration),
  remove,
}
