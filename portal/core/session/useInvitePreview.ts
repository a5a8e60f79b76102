import { ApiError, useApi } from '@/core/api'
import type { InvitePreview } from '@/core/api/types'
import { useLoad } from '@/core/loading/useLoad'

/**
 * The invitation behind a link. A token the service does not know is an invitation no longer
 * valid (null), the same as one it answers as not valid; any other failure is a failure, for
 * the screen to offer "Thử lại" rather than tell the person their invitation is gone.
 */
export function useInvitePreview(token: () => string) {
  const api = useApi()
  return useLoad(async (): Promise<InvitePreview | null> => {
    try {
      return await api.auth.invitePreview(token())
    } catch (error) {
      if (error instanceof ApiError && error.status === 404) return null
      throw error
    }
  }, { key: token })
}
