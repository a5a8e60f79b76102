import { ref } from 'vue'

export interface FatalError {
  statusCode: number
  message: string
}

export const fatalError = ref<FatalError | null>(null)

export function reportFatalError(error: unknown) {
  console.error('Fatal portal error:', error)
  const status = (error as { statusCode?: unknown; status?: unknown } | null)
  const code = typeof status?.statusCode === 'number' ? status.statusCode : typeof status?.status === 'number' ? status.status : 500
  const message = error instanceof Error ? error.message : String(error)
  fatalError.value = { statusCode: code, message: message || 'Error' }
}
