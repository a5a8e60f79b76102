import { ref } from 'vue'
import { useApi } from '@/core/api'

export interface ClinicProfile {
  name?: string | null
  providerType?: string | null
  isVerified?: boolean | null
  logoUrl?: string | null
  phone?: string | null
  email?: string | null
  address?: string | null
}

/** Loaded once per run; a clinic switch reloads the whole portal, which starts it over. */
export const clinicProfile = ref<ClinicProfile | null>(null)
let loading: Promise<void> | undefined

export function loadClinicProfile(): Promise<void> {
  if (clinicProfile.value) return Promise.resolve()
  loading ??= useApi().provider.getProviderProfile<ClinicProfile>()
    .then((profile) => {
      clinicProfile.value = profile ?? null
    })
    .catch((error) => console.error('Failed to load clinic profile:', error))
    .finally(() => {
      loading = undefined
    })
  return loading
}
