import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { Component } from 'vue'
import { ApiError } from '@/core/api'
import type { FakeOperations } from '@/core/api/fakeApi'
import { setRuntimeConfig } from '@/core/config/runtimeConfig'
import { setPlatform, browserPlatform, type Platform } from '@/core/platform'
import { SnackbarService } from '@/core/services/snackbar'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import { bindRouter } from './navigation'
import LoginScreen from './LoginScreen.vue'
import InviteScreen from './InviteScreen.vue'

useScreenHarness()

const refused = (status: number, data: unknown = {}) => new ApiError({ method: 'GET', url: '/api/v1/auth', status, statusText: 'X', data })
const signedIn = { accessToken: 'A', refreshToken: 'R', user: { fullName: 'L', email: 'l@x', providers: [] } }

async function mountAt(screen: Component, path: string, auth: FakeOperations['auth'] = {}) {
  const pattern = path.startsWith('/invite/') ? '/invite/:token' : '/login'
  const { wrapper, router } = await mountScreen(screen, { api: { auth }, route: { path, pattern, others: ['/:rest(.*)*'] } })
  bindRouter(router!)
  return { wrapper, router: router! }
}

function fakePlatform(overrides: Partial<Platform>): Platform {
  return { ...browserPlatform, reload: vi.fn(), ...overrides }
}

const texts = () => SnackbarService.messages.map((m) => `${m.type}:${m.message}`)

beforeEach(() => {
  localStorage.clear()
  setRuntimeConfig({ googleClientId: 'web-client', googleScriptUrl: '', landingUrl: 'https://ternova.test/' })
  for (const m of [...SnackbarService.messages]) SnackbarService.remove(m.id)
})

afterEach(() => {
  setPlatform(undefined)
  setRuntimeConfig(undefined)
  delete (window as { google?: unknown }).google
})

describe('sign-in screen in the shell', () => {
  it.each([
    ['bridge token, server accepts', () => Promise.resolve('tok'), () => Promise.resolve(signedIn), 'success:Đăng nhập thành công!'],
    ['server refuses with a reason', () => Promise.resolve('tok'), () => Promise.reject(refused(403, { message: 'Không có quyền' })), 'error:Không có quyền'],
    ['bridge fails with a text', () => Promise.reject('Hết thời gian chờ đăng nhập'), () => Promise.reject(refused(500)), 'error:Hết thời gian chờ đăng nhập'],
    ['bridge fails without a text', () => Promise.reject(new Error('x')), () => Promise.reject(refused(500)), 'error:Đăng nhập Google thất bại.'],
  ])('%s', async (_, login, serverAnswer, expected) => {
    setPlatform(fakePlatform({ googleSignIn: { kind: 'shell', idToken: login } }))
    const { wrapper } = await mountAt(LoginScreen, '/login', { google: vi.fn(serverAnswer) })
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
    const { wrapper, router } = await mountAt(LoginScreen, '/login?redirect=/records', { google: vi.fn(() => Promise.resolve(signedIn)) })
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
    const { wrapper } = await mountAt(InviteScreen, '/invite/abc', {
      invitePreview: vi.fn(() => Promise.resolve({ providerName: 'PK Ánh Dương', email: 'moi@x', staffRole: 'RECEPTIONIST', valid: true })),
    })
    expect(wrapper.text()).toContain('Lời mời tham gia')
    expect(wrapper.text()).toContain('PK Ánh Dương')
    expect(wrapper.text()).toContain('Lễ tân')
    expect(wrapper.text()).toContain('Đăng nhập bằng Google (moi@x) để chấp nhận.')
    wrapper.unmount()
  })

  it('draws a 300 px button, and when the script never loads offers no reload', async () => {
    vi.useFakeTimers()
    const invitePreview = vi.fn(() => Promise.resolve({ providerName: 'PK', email: 'moi@x', staffRole: 'VET', valid: true }))
    const { wrapper } = await mountAt(InviteScreen, '/invite/abc', { invitePreview })
    vi.advanceTimersByTime(50 * 100)
    await flushPromises()
    expect(wrapper.text()).toContain('Không thể tải Google Sign-In.')
    expect(wrapper.find('button').exists()).toBe(false)
    wrapper.unmount()

    const renderButton = vi.fn()
    ;(window as { google?: unknown }).google = { accounts: { id: { initialize: vi.fn(), renderButton } } }
    const again = await mountAt(InviteScreen, '/invite/abc', { invitePreview })
    expect(renderButton.mock.calls[0][1]).toMatchObject({ width: 300 })
    again.wrapper.unmount()
  })

  it.each([
    ['a token the service does not know', () => Promise.reject(refused(404, { message: 'Lời mời không tồn tại.' }))],
    ['an invalid invitation', () => Promise.resolve({ providerName: 'PK', email: 'moi@x', staffRole: 'VET', valid: false })],
  ])('shows the no-longer-valid screen for %s', async (_, preview) => {
    const { wrapper } = await mountAt(InviteScreen, '/invite/abc', { invitePreview: vi.fn(preview) })
    expect(wrapper.text()).toContain('Lời mời không còn hiệu lực')
  })

  it('shows a preview that could not be read as a failure to try again, not as an invitation gone', async () => {
    const invitePreview = vi.fn()
      .mockRejectedValueOnce(new ApiError({ method: 'GET', url: '/api/v1/auth/staff-invites/abc', cause: new TypeError('Failed to fetch') }))
      .mockResolvedValueOnce({ providerName: 'PK', email: 'moi@x', staffRole: 'VET', valid: true })
    const { wrapper } = await mountAt(InviteScreen, '/invite/abc', { invitePreview })
    expect(wrapper.get('[data-testid="load-failed"]').text()).toContain('Không thể tải lời mời')
    expect(wrapper.text()).not.toContain('Lời mời không còn hiệu lực')
    await wrapper.get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(wrapper.text()).toContain('Lời mời tham gia')
  })
})
