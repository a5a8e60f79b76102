import { ref } from 'vue'
import { useApi } from '@/core/api'
import { SnackbarService } from '@/core/services/snackbar'
import type { StaffInvite, StaffMember } from '@/core/api/types'

export const staffLoadFailed = 'Không thể tải danh sách nhân viên'

/**
 * The clinic's members and pending invitations, loaded together. Invitations are a courtesy
 * list: when they cannot be read the card simply shows none.
 */
export function useStaffLists() {
  const api = useApi()
  const staff = ref<StaffMember[]>([])
  const invites = ref<StaffInvite[]>([])
  const loading = ref(false)

  async function load() {
    loading.value = true
    const [members, pending] = await Promise.allSettled([
      api.staff.listStaff(),
      api.staff.listInvites(),
    ])
    if (members.status === 'fulfilled') {
      staff.value = Array.isArray(members.value) ? members.value : []
      invites.value = pending.status === 'fulfilled' && Array.isArray(pending.value) ? pending.value : []
    } else {
      console.error('Failed to load staff:', members.reason)
      SnackbarService.error(staffLoadFailed)
    }
    loading.value = false
  }

  return { staff, invites, loading, load }
}

export type StaffLists = ReturnType<typeof useStaffLists>
