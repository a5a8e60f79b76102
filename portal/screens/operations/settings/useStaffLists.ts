import { computed, ref, watch } from 'vue'
import { useApi } from '@/core/api'
import type { InviteAnswer, StaffInvite, StaffMember } from '@/core/api/types'
import { useAction } from '@/core/loading/useAction'
import { useLoad } from '@/core/loading/useLoad'
import { SnackbarService } from '@/core/services/snackbar'

export const staffLoadFailed = 'Không thể tải danh sách nhân viên'

/**
 * The clinic's members and pending invitations, loaded together as soon as the settings open,
 * and what the owner does to them. Invitations are a courtesy list: when they cannot be read
 * the card simply shows none.
 */
export function useStaffLists() {
  const api = useApi()
  const load = useLoad(async () => {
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

  watch(load.error, (error) => {
    if (!error) return
    console.error('Failed to load staff:', error)
    SnackbarService.error(staffLoadFailed)
  })
  void load.reload()
  const reload = () => void load.reload()

  const roleChange = useAction((member: StaffMember, staffRole: string) => api.staff.updateStaffRole(member.staffId, staffRole), {
    success: 'Đã cập nhật vai trò',
    failure: 'Không thể cập nhật vai trò',
    key: (member) => member.staffId,
  })

  /** The new role shows at once and goes back when the service refuses it. */
  async function changeRole(member: StaffMember, staffRole: string) {
    if (staffRole === member.staffRole) return
    const previous = member.staffRole
    member.staffRole = staffRole
    if (!(await roleChange.run(member, staffRole))) member.staffRole = previous
  }

  const remove = useAction((member: StaffMember) => api.staff.removeStaff(member.staffId), {
    success: 'Đã gỡ nhân viên',
    failure: 'Không thể gỡ nhân viên',
    done: reload,
  })

  const revoke = useAction((invite: StaffInvite) => api.staff.revokeInvite(invite.id), {
    success: 'Đã thu hồi lời mời',
    failure: 'Không thể thu hồi lời mời',
    done: reload,
  })

  /** An invitation made but not e-mailed: its link is shown to be shared by hand. */
  const unsent = ref<InviteAnswer | null>(null)
  const invite = useAction((email: string, staffRole: string) => api.staff.inviteStaff(email.trim(), staffRole), {
    success: (answer) => (answer?.emailSent === true ? 'Đã gửi lời mời qua email' : ''),
    failure: 'Không thể gửi lời mời',
    done: (answer) => {
      unsent.value = answer?.emailSent === true ? null : answer
      reload()
    },
  })

  return {
    load,
    staff: computed(() => load.data.value?.staff ?? []),
    invites: computed(() => load.data.value?.invites ?? []),
    changeRole,
    remove,
    revoke,
    invite,
    unsent,
    /** A new invitation starts without the link of the last one. */
    startInvite() {
      unsent.value = null
    },
  }
}

export type StaffLists = ReturnType<typeof useStaffLists>
