import { computed, watch } from 'vue'
import { useApi } from '@/core/api'
import { useLoad } from '@/core/loading/useLoad'
import { SnackbarService } from '@/core/services/snackbar'

export const staffLoadFailed = 'Không thể tải danh sách nhân viên'

/**
 * The clinic's members and pending invitations, loaded together. Invitations are a courtesy
 * list: when they cannot be read the card simply shows none.
 */
export function useStaffLists() {
  const api = useApi()
  const lists = useLoad(async () => {
    const [members, pending] = await Promise.allSettled([
      api.staff.listStaff(),
      api.staff.listInvites(),
    ])
    if (members.status === 'rejected') throw members.reason
    return {
      staff: Array.isArray(members.value) ? members.value : [],
      invites: pending.status === 'fulfilled' && Array.isArray(pending.value) ? pending.value : [],
    }
  })

  watch(lists.error, (error) => {
    if (!error) return
    console.error('Failed to load staff:', error)
    SnackbarService.error(staffLoadFailed)
  })

  return {
    staff: computed(() => lists.data.value?.staff ?? []),
    invites: computed(() => lists.data.value?.invites ?? []),
    loading: lists.loading,
    error: lists.error,
    load: lists.reload,
  }
}

export type StaffLists = ReturnType<typeof useStaffLists>
