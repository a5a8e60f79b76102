import { onMounted, ref } from 'vue'
import { useApi } from '@/core/api'
import type { WorkingHours } from '@/core/api/types'

/**
 * The clinic's week for the booking popups' time check, read when a popup is mounted. Without
 * it (a failed read) every time is allowed: the service checks the hours again on save.
 */
export function useClinicSchedule() {
  const api = useApi()
  const schedule = ref<WorkingHours>([])
  onMounted(async () => {
    try {
      schedule.value = (await api.provider.getProviderProfile()).workingHoursSchedule ?? []
    } catch (error) {
      console.warn('Clinic hours not loaded; booking times are not checked against them:', error)
    }
  })
  return schedule
}
