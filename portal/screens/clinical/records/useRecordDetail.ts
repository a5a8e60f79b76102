import { computed, watch, type Ref } from 'vue'
import { useApi } from '@/core/api'
import type { Appointment } from '@/core/api/types'
import { useLoad } from '@/core/loading/useLoad'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore } from '@/core/session'
import { editableRecord } from './recordFormat'

const newestFirst = (items: readonly Appointment[]) => {
  const time = (a: Appointment) => Date.parse(a.confirmedAt ?? a.requestedAt ?? '') || 0
  return [...items].sort((a, b) => time(b) - time(a))
}

/** One record and the bookings filed under it, which are asked for once the record is there. */
export function useRecordDetail(id: Ref<string>) {
  const api = useApi()
  const session = useSessionStore()

  const record = useLoad(() => api.provider.getProviderMedicalRecordById(id.value), { key: id })
  const appointments = useLoad(async () => {
    const page = await api.appointment.getAppointments({ medicalRecordId: id.value, size: 50 })
    return newestFirst(page.items ?? [])
  })
  watch(record.data, (shown) => { if (shown) void appointments.reload() })

  watch(record.error, (error) => { if (error) SnackbarService.error('Không thể tải chi tiết bệnh án') })

  const editable = computed(() => editableRecord(record.data.value?.providerId, session.currentProviderId))

  return { record, appointments, editable }
}
