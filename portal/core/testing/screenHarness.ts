import { afterEach, beforeEach, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import type { Component } from 'vue'
import { createMemoryHistory, createRouter, type RouteRecordRaw, type Router } from 'vue-router'
import { setApi } from '@/core/api'
import { fakeApi, type FakeOperations } from '@/core/api/fakeApi'
import { SnackbarService } from '@/core/services/snackbar'

export interface ScreenOptions {
  /** The operations the screen may call; any other one fails naming itself. */
  api?: FakeOperations
  props?: Record<string, unknown>
  /** Where the screen is opened, with the routes it may go to (each shown as an empty page). */
  route?: { path: string; pattern?: string; others?: string[] }
}

export interface MountedScreen {
  wrapper: VueWrapper
  router?: Router
}

let mounted: VueWrapper | undefined

/**
 * Screen tests share one setup: a fresh store and session storage, toasts and logged errors
 * watched, and after each test the screen unmounted, the page emptied and the client removed.
 * Call it once at the top of a test file.
 */
export function useScreenHarness() {
  beforeEach(() => {
    setActivePinia(createPinia())
    sessionStorage.clear()
    vi.spyOn(SnackbarService, 'success')
    vi.spyOn(SnackbarService, 'error')
    vi.spyOn(console, 'error').mockImplementation(() => {})
  })
  afterEach(() => {
    mounted?.unmount()
    mounted = undefined
    document.body.innerHTML = ''
    setApi(undefined)
    vi.useRealTimers()
    vi.restoreAllMocks()
  })
}

/** Mounts a screen into the page over a fake client (and a router when it navigates) and lets its loads settle. */
export async function mountScreen(screen: Component, options: ScreenOptions = {}): Promise<MountedScreen> {
  setApi(fakeApi(options.api))
  let router: Router | undefined
  if (options.route) {
    const routes: RouteRecordRaw[] = [
      { path: options.route.pattern ?? options.route.path, component: screen },
      ...(options.route.others ?? []).map((path) => ({ path, component: { template: '<div />' } })),
    ]
    router = createRouter({ history: createMemoryHistory(), routes })
    await router.push(options.route.path)
  }
  mounted = mount(screen, { attachTo: document.body, props: options.props, global: { plugins: router ? [router] : [] } })
  await flushPromises()
  return { wrapper: mounted, router }
}
