import { computed, type Ref } from 'vue'
import { useApi } from '@/core/api'
import type { Appointment } from '@/core/api/types'
import { useAction } from '@/core/loading/useAction'
import { useLoad } from '@/core/loading/useLoad'

/** What one booking's view reads besides the booking (staff to assign, supplies used) and its assignment. */
export function useBookingDetail(appointment: Ref<Appointment>, updated: (appointment: Appointment) => void) {
  const api = useApi()

  const staff = useLoad(() => api.staff.listStaff())
  void staff.reload()
  const staffOptions = computed(() => [
    { label: 'Chưa phân công', value: '' },
    ...(staff.data.value ?? []).map((member) => ({ label: member.fullName, value: member.userId })),
  ])

  // Only a completed visit has used supplies; the status is part of the key since completing adds them.
  const usages = useLoad(
    () => (appointment.value.status === 'COMPLETED' ? api.inventory.getUsagesForAppointment(appointment.value.id) : Promise.resolve([])),
    { key: () => `${appointment.value.id}:${appointment.value.status}` },
  )

  const assignment = useAction((chosen: string | null) => api.appointment.assignStaff(appointment.value.id, chosen), {
    success: (_, chosen) => (chosen ? 'Đã phân công nhân viên' : 'Đã bỏ phân công nhân viên'),
    failure: 'Không thể phân công nhân viên',
    done: (answer) => updated(answer),
  })

  /** "Chưa phân công" and an empty assignment are the same choice: nothing is sent. */
  function assign(choice: string | null) {
    const chosen = choice || null
    if (chosen === (appointment.value.assignedStaffId || null)) return
    void assignment.run(chosen)
  }

  return { staff, staffOptions, usages, assigning: assignment.busy, assign }
}
