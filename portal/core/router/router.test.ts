import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { setRuntimeConfig } from '@/core/config/runtimeConfig'
import { browserPlatform, setPlatform } from '@/core/platform'
import { createAppRouter } from './index'
import { routes } from './routes'

afterEach(() => {
  setPlatform(undefined)
  setRuntimeConfig(undefined)
  localStorage.clear()
})

describe('route table', () => {
  it('stands the sign-in, invitation, receipt and not-found screens outside the frame', () => {
    const frameless = routes.filter((r) => r.meta?.frame === false).map((r) => r.path)
    expect(frameless).toEqual(['/login', '/invite/:token', '/appointments/:id/receipt', '/:pathMatch(.*)*'])
    expect(routes).toHaveLength(22)
  })
})

describe('analytics', () => {
  it.each([
    ['G-TEST1', [['/login', 'Ternova']]],
    ['', []],
  ])('with measurement id %j sends these page views', async (id, expected) => {
    setActivePinia(createPinia())
    setRuntimeConfig({ ga4MeasurementId: id })
    const pageView = vi.fn()
    setPlatform({ ...browserPlatform, pageView })
    document.title = 'Ternova'
    const router = createAppRouter()
    await router.push('/records')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/login?redirect=/records')
    expect(pageView.mock.calls).toEqual(expected)
  })
})
