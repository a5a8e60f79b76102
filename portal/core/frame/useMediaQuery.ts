import { onBeforeUnmount, ref, type Ref } from 'vue'

/** Whether the window matches `query`, kept up to date while the calling component lives; true where the page cannot tell. */
export function useMediaQuery(query: string): Ref<boolean> {
  const list = typeof window.matchMedia === 'function' ? window.matchMedia(query) : null
  const matches = ref(list?.matches ?? true)
  const update = (event: MediaQueryListEvent) => { matches.value = event.matches }
  list?.addEventListener('change', update)
  onBeforeUnmount(() => list?.removeEventListener('change', update))
  return matches
}
