import { ref } from 'vue'
import { errorStatus } from '@/core/api/ApiError'

export interface FatalError {
  statusCode: number
  message: string
}

export const fatalError = ref<FatalError | null>(null)

export function reportFatalError(error: unknown) {
  console.error('Fatal portal error:', error)
  const message = error instanceof Error ? error.message : String(error)
  fatalError.value = { statusCode: errorStatus(error) ?? 500, message: message || 'Error' }
}
