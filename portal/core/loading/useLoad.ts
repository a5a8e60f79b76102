import { ref, shallowRef, type Ref, type ShallowRef } from 'vue'

export interface Load<T> {
  /** The last answer received; it stays while a later request runs or fails. */
  data: Ref<T | undefined>
  loading: Ref<boolean>
  /** The failure of the latest request, as thrown (an `ApiError` from the API client), else null. */
  error: ShallowRef<unknown>
  /** Starts a new request; an answer to an older one arriving afterwards is dropped. */
  reload(): Promise<void>
}

/**
 * One thing a screen loads. Requests may overlap (a pet clicked while the previous pet's history
 * is still on its way), so only the latest request may set data, error or the loading flag.
 */
export function useLoad<T>(fetch: () => Promise<T>): Load<T> {
  const data = ref<T>() as Ref<T | undefined>
  const loading = ref(false)
  const error = shallowRef<unknown>(null)
  let latest = 0

  async function reload() {
    const mine = ++latest
    loading.value = true
    error.value = null
    try {
      const answer = await fetch()
      if (mine === latest) data.value = answer
    } catch (failure) {
      if (mine === latest) error.value = failure ?? new Error('load failed')
    } finally {
      if (mine === latest) loading.value = false
    }
  }

  return { data, loading, error, reload }
}
