import { ref, shallowRef, watch, type Ref, type ShallowRef, type WatchSource } from 'vue'

export interface Load<T> {
  /** The last answer received; it stays while a later request runs or fails. */
  data: Ref<T | undefined>
  loading: Ref<boolean>
  /** The failure of the latest request, as thrown (an `ApiError` from the API client), else null. */
  error: ShallowRef<unknown>
  /** Starts a new request; an answer to an older one arriving afterwards is dropped. */
  reload(): Promise<void>
}

export interface LoadOptions {
  /**
   * What the answer depends on (the open pet, the page and filters): the load runs at once and
   * again whenever it changes, and only the answer for the latest key is kept.
   */
  key?: WatchSource<unknown>
}

/**
 * One thing a screen loads. Requests may overlap (a pet clicked while the previous pet's history
 * is still on its way), so only the latest request may set data, error or the loading flag.
 */
export function useLoad<T>(fetch: () => Promise<T>, options: LoadOptions = {}): Load<T> {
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

  if (options.key) watch(options.key, () => void reload(), { immediate: true })

  return { data, loading, error, reload }
}
