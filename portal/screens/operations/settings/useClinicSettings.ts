import { computed, ref, watch } from 'vue'
import { useApi } from '@/core/api'
import type { Provider, WorkingHours } from '@/core/api/types'
import { defaultWeek } from '@/core/clinic/workingHours'
import { showClinicProfile } from '@/core/frame/clinicProfile'
import { useAction } from '@/core/loading/useAction'
import { useLoad } from '@/core/loading/useLoad'
import { SnackbarService } from '@/core/services/snackbar'
import { isOwner, useSessionStore } from '@/core/session'
import { editorFromSchedule, hoursSaved, hoursSaveFailed } from './hoursEditor'
import { emptyProfileForm, formFromProvider, profileLoadFailed, profileSaveFailed, saveClinicProfile, type ProfileForm } from './profileForm'
import { useStaffLists } from './useStaffLists'

/**
 * The settings screen's data: the clinic's profile and hours as edited, their saves, and the
 * staff lists, all loaded at once when the screen opens.
 */
export function useClinicSettings() {
  const api = useApi()
  const session = useSessionStore()
  const profile = useLoad(() => api.provider.getProviderProfile())
  const provider = ref<Provider | null>(null)
  const form = ref<ProfileForm>(emptyProfileForm())
  const days = ref<WorkingHours>(defaultWeek())
  const staff = useStaffLists()
  // The service accepts changes to the clinic from its owner only; everybody else reads.
  const readOnly = computed(() => !isOwner(session.user, session.currentProviderId))

  watch(profile.data, (loaded) => {
    if (!loaded) return
    provider.value = loaded
    form.value = formFromProvider(loaded)
    days.value = editorFromSchedule(loaded.workingHoursSchedule, days.value)
  })

  // Empty fields and a default week in place of a clinic that could not be read would invite the
  // owner to save them over the real profile and hours: the screen shows the failure instead.
  watch(profile.error, (error) => {
    if (!error) return
    console.error('Failed to load clinic profile:', error)
    SnackbarService.error(profileLoadFailed)
  })
  void profile.reload()

  /** Every record the service answers becomes the displayed one at once, in the frame's card too. */
  function show(saved: Provider) {
    provider.value = saved
    showClinicProfile(saved)
  }

  const saveProfile = useAction(
    (logo: File | null, logoSaved: () => void) => saveClinicProfile(form.value, logo, { api: api.provider, show, logoSaved }),
    { success: (message) => message, failure: profileSaveFailed },
  )

  const saveHours = useAction(() => api.provider.updateProviderWorkingHours(days.value), {
    success: hoursSaved,
    failure: hoursSaveFailed,
    done: (saved) => {
      show(saved)
      days.value = editorFromSchedule(saved.workingHoursSchedule, days.value)
    },
  })

  return { profile, provider, form, days, readOnly, saveProfile, saveHours, staff }
}
