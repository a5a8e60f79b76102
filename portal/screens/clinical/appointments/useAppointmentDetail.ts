import { watch, type Ref } from 'vue'
import { useApi } from '@/core/api'
import type { Appointment } from '@/core/api/types'
import { useLoad } from '@/core/loading/useLoad'
import { SnackbarService } from '@/core/services/snackbar'

/** One booking, then what hangs on it: its pet's details and records; and the services it may be edited with. */
export function useAppointmentDetail(id: Ref<string>) {
  const api = useApi()

  const appointment = useLoad(() => api.appointment.getAppointmentDetails(id.value))
  const petDetails = useLoad(async () => {
    const { customer, pet } = appointment.data.value ?? {}
    if (!customer?.id || !pet?.id) return null
    const owner = await api.provider.getProviderCustomerById(customer.id)
    return (owner.pets ?? []).find((p) => p.id === pet.id) ?? null
  })
  const medicalRecords = useLoad(async () => {
    const petId = appointment.data.value?.pet?.id
    return petId ? api.provider.getPetMedicalRecords(petId) : []
  })
  const services = useLoad(() => api.provider.getProviderServices())

  watch(appointment.error, (error) => { if (error) SnackbarService.error('Không thể tải chi tiết lịch hẹn') })
  // Each answer about the booking refreshes what hangs on it (a completed visit may have new records).
  watch(appointment.data, (shown, before) => {
    if (!shown) return
    if (shown.pet?.id !== before?.pet?.id || shown.customer?.id !== before?.customer?.id) void petDetails.reload()
    void medicalRecords.reload()
  })
  // Another booking opened from this one (a record's link, say) reuses the screen, never showing the last one meanwhile.
  watch(id, () => {
    appointment.data.value = undefined
    void appointment.reload()
  }, { immediate: true })
  void services.reload()

  /** A change answered with the booking itself (a staff assignment) is shown without asking again. */
  function replace(updated: Appointment) {
    appointment.data.value = updated
  }

  return { appointment, petDetails, medicalRecords, services, reload: () => appointment.reload(), replace }
}
