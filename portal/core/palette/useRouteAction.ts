import { inject, watch } from 'vue'
import { routerKey } from 'vue-router'
import { actionQueryKey } from './paletteEntries'

/**
 * Opens the popup the command box asked a screen for (`?action=…`, with `item=` for one row of
 * its list), on arrival or while the screen is already open. The request then leaves the address,
 * so a reload or going back does not open the popup again. `ready` holds it back until the screen
 * has what the popup needs (its list, for one row).
 */
export function useRouteAction(run: (action: string, item: string | undefined) => void, ready: () => boolean = () => true) {
  // A screen mounted without the router (in its own tests) has no address to read.
  const router = inject(routerKey, null)
  if (!router) return
  const route = router.currentRoute
  watch([() => route.value.query[actionQueryKey], ready], ([action, isReady]) => {
    if (typeof action !== 'string' || !isReady) return
    const { item, [actionQueryKey]: _done, ...rest } = route.value.query
    void router.replace({ query: { ...rest } })
    run(action, typeof item === 'string' ? item : undefined)
  }, { immediate: true })
}
