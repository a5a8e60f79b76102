import { computed, onMounted } from 'vue'
import { useApi } from '@/core/api'
import { useLoad } from '@/core/loading/useLoad'

/**
 * The clinic's week for the booking popups' time check, read when a popup is mounted. Without
 * it (a failed read) every time is allowed: the service checks the hours again on save.
 */
export function useClinicSchedule() {
  const api = useApi()
  const profile = useLoad(() => api.provider.getProviderProfile())
  onMounted(() => void profile.reload())
  return computed(() => profile.data.value?.workingHoursSchedule ?? [])
}
