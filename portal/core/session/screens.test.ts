import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createApiClient, setApi } from '@/core/api'
import { setRuntimeConfig } from '@/core/config/runtimeConfig'
import { setPlatform, browserPlatform, type Platform } from '@/core/platform'
import { SnackbarService } from '@/core/services/snackbar'
import { bindRouter } from './navigation'
import LoginScreen from './LoginScreen.vue'
import InviteScreen from './InviteScreen.vue'

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, statusText: 'X', headers: { 'content-type': 'application/json' } })

function answer(handler: (url: string) => Response) {
  const fetch = vi.fn(async (input: RequestInfo | URL) => handler(String(input)))
  setApi(createApiClient({ baseUrl: 'http://api.test', fetch: fetch as unknown as typeof globalThis.fetch }))
}

async function mountAt(component: object, path: string) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/login', component },
      { path: '/invite/:token', component },
      { path: '/:rest(.*)*', component: { template: '<div />' } },
    ],
  })
  bindRouter(router)
  await router.push(path)
  const wrapper = mount(component, { global: { plugins: [router] } })
  await flushPromises()
  return { wrapper, router }
}

function fakePlatform(overrides: Partial<Platform>): Platform {
  return { ...browserPlatform, reload: vi.fn(), ...overrides }
}

const texts = () => SnackbarService.messages.map((m) => `${m.type}:${m.message}`)

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  setRuntimeConfig({ googleClientId: 'web-client', googleScriptUrl: '', landingUrl: 'https://ternova.test/' })
  for (const m of [...SnackbarService.messages]) SnackbarService.remove(m.id)
})

afterEach(() => {
  vi.useRealTimers()
  setPlatform(undefined)
  setRuntimeConfig(undefined)
  delete (window as { google?: unknown }).google
})

describe('sign-in screen in the shell', () => {
  it.each([
    ['bridge token, server accepts', () => Promise.resolve('tok'), json(200, { accessToken: 'A', refreshToken: 'R', user: { fullName: 'L', email: 'l@x', providers: [] } }), 'success:Đăng nhập thành công!'],
    ['server refuses with a reason', () => Promise.resolve('tok'), json(403, { message: 'Không có quyền' }), 'error:Không có quyền'],
    ['bridge fails with a text', () => Promise.reject('Hết thời gian chờ đăng nhập'), json(500, {}), 'error:Hết thời gian chờ đăng nhập'],
    ['bridge fails without a text', () => Promise.reject(new Error('x')), json(500, {}), 'error:Đăng nhập Google thất bại.'],
  ])('%s', async (_, login, serverAnswer, expected) => {
    setPlatform(fakePlatform({ googleSignIn: { kind: 'shell', idToken: login } }))
    answer(() => serverAnswer)
    const { wrapper } = await mountAt(LoginScreen, '/login')
    expect(wrapper.find('a').attributes('href')).toBe('https://ternova.test/?openLead=1#top')
    const button = wrapper.get('button')
    expect(button.text()).toContain('Đăng nhập bằng Google')
    await button.trigger('click')
    await flushPromises()
    expect(texts()).toEqual([expected])
    expect(wrapper.get('button').attributes('disabled')).toBeUndefined()
  })
})

describe('sign-in screen in a browser', () => {
  it('gives up after 50 checks with the reload button', async () => {
    vi.useFakeTimers()
    const reload = vi.fn()
    setPlatform(fakePlatform({ reload }))
    const { wrapper } = await mountAt(LoginScreen, '/login')
    expect(wrapper.text()).toContain('Đang tải Google Sign-In...')
    vi.advanceTimersByTime(48 * 100)
    await flushPromises()
    expect(wrapper.text()).toContain('Đang tải Google Sign-In...')
    vi.advanceTimersByTime(100)
    await flushPromises()
    expect(wrapper.text()).toContain('Không thể tải Google Sign-In.')
    await wrapper.get('button').trigger('click')
    expect(reload).toHaveBeenCalled()
  })

  it('draws the button when the script arrives and signs in with its credential', async () => {
    vi.useFakeTimers()
    setPlatform(fakePlatform({}))
    answer(() => json(200, { accessToken: 'A', refreshToken: 'R', user: { fullName: 'L', email: 'l@x', providers: [] } }))
    const { wrapper, router } = await mountAt(LoginScreen, '/login?redirect=/records')
    let callback: ((r: { credential: string }) => void) | undefined
    const renderButton = vi.fn()
    ;(window as { google?: unknown }).google = {
      accounts: { id: { initialize: (o: { client_id: string; callback: typeof callback }) => { callback = o.callback; expect(o.client_id).toBe('web-client') }, renderButton } },
    }
    vi.advanceTimersByTime(100)
    await flushPromises()
    expect(renderButton.mock.calls[0][1]).toEqual({ theme: 'outline', size: 'large', shape: 'rectangular', width: 360, text: 'signin_with' })
    vi.useRealTimers()
    callback!({ credential: 'google-id-token' })
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/records')
    expect(texts()).toEqual(['success:Đăng nhập thành công!'])
    wrapper.unmount()
  })
})

describe('invitation screen', () => {
  it('shows a valid invitation with the role label', async () => {
    answer(() => json(200, { providerName: 'PK Ánh Dương', email: 'moi@x', staffRole: 'RECEPTIONIST', valid: true }))
    const { wrapper } = await mountAt(InviteScreen, '/invite/abc')
    expect(wrapper.text()).toContain('Lời mời tham gia')
    expect(wrapper.text()).toContain('PK Ánh Dương')
    expect(wrapper.text()).toContain('Lễ tân')
    expect(wrapper.text()).toContain('Đăng nhập bằng Google (moi@x) để chấp nhận.')
    wrapper.unmount()
  })

  it('draws a 300 px button, and when the script never loads offers no reload', async () => {
    vi.useFakeTimers()
    answer(() => json(200, { providerName: 'PK', email: 'moi@x', staffRole: 'VET', valid: true }))
    const { wrapper } = await mountAt(InviteScreen, '/invite/abc')
    vi.advanceTimersByTime(50 * 100)
    await flushPromises()
    expect(wrapper.text()).toContain('Không thể tải Google Sign-In.')
    expect(wrapper.find('button').exists()).toBe(false)
    wrapper.unmount()

    const renderButton = vi.fn()
    ;(window as { google?: unknown }).google = { accounts: { id: { initialize: vi.fn(), renderButton } } }
    const again = await mountAt(InviteScreen, '/invite/abc')
    expect(renderButton.mock.calls[0][1]).toMatchObject({ width: 300 })
    again.wrapper.unmount()
  })

  it.each([
    ['a failed preview', () => json(404, {})],
    ['an invalid invitation', () => json(200, { valid: false })],
  ])('shows the no-longer-valid screen for %s', async (_, response) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    answer(response)
    const { wrapper } = await mountAt(InviteScreen, '/invite/abc')
    expect(wrapper.text()).toContain('Lời mời không còn hiệu lực')
    errors.mockRestore()
  })
})
