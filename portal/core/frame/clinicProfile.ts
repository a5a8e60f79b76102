import { ref } from 'vue'
import { useApi } from '@/core/api'
import { useSessionStore } from '@/core/session'

export interface ClinicProfile {
  name?: string | null
  providerType?: string | null
  isVerified?: boolean | null
  logoUrl?: string | null
  phone?: string | null
  email?: string | null
  address?: string | null
}

/**
 * Loaded once per run and clinic. A clinic switch reloads the whole portal anyway; keying it by
 * clinic keeps a later sign-in of another clinic's user from showing the previous card.
 */
export const clinicProfile = ref<ClinicProfile | null>(null)
let loadedFor: string | null = null
let loading: Promise<void> | undefined

export function loadClinicProfile(): Promise<void> {
  const providerId = useSessionStore().currentProviderId
  // Signing out leaves no clinic to ask about; the card goes with the session.
  if (!providerId) {
    clinicProfile.value = null
    loadedFor = null
    return Promise.resolve()
  }
  if (clinicProfile.value && loadedFor === providerId) return Promise.resolve()
  loading ??= useApi().provider.getProviderProfile()
    .then((profile) => {
      clinicProfile.value = profile ?? null
      loadedFor = providerId
    })
    .catch((error) => {
      clinicProfile.value = null
      console.error('Failed to load clinic profile:', error)
    })
    .finally(() => {
      loading = undefined
    })
  return loading
}

/** The profile the service answered a save with is the one the frame shows from now on. */
export function showClinicProfile(profile: ClinicProfile) {
  clinicProfile.value = profile
  loadedFor = useSessionStore().currentProviderId
}
