import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { createApiClient, setApi } from '@/core/api'
import { bindRouter } from './navigation'
import { chooseProviderId, safeRedirect } from './rules'
import { clinicAccessLost, useSessionStore } from './store'
import { SnackbarService } from '@/core/services/snackbar'
import { sessionGuard } from './guard'
import type { AuthUser } from '@/core/api/types'

const clinics = (...ids: string[]): AuthUser => ({
  fullName: 'Lan', email: 'lan@demo.test', providers: ids.map((providerId) => ({ providerId, providerName: `PK ${providerId}`, staffRole: 'VET' })),
})

interface Sent { url: string; headers: Record<string, string>; body: unknown }

function network(handler: (url: string, headers: Record<string, string>) => Response) {
  const sent: Sent[] = []
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const headers = { ...(init?.headers as Record<string, string>) }
    sent.push({ url: String(input), headers, body: init?.body })
    return handler(String(input), headers)
  })
  setApi(createApiClient({ baseUrl: 'http://api.test', fetch: fetch as unknown as typeof globalThis.fetch }))
  return sent
}

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, statusText: status === 200 ? 'OK' : 'Forbidden', headers: { 'content-type': 'application/json' } })

const screen = { template: '<div />' }

async function appRouter(start = '/'): Promise<Router> {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/:rest(.*)*', component: screen }],
  })
  router.beforeEach(sessionGuard)
  bindRouter(router)
  await router.push(start)
  return router
}

beforeEach(() => {
  for (const m of [...SnackbarService.messages]) SnackbarService.remove(m.id)
  localStorage.clear()
  sessionStorage.clear()
  setActivePinia(createPinia())
})

describe('rules', () => {
  it.each([
    [null, clinics('a', 'b'), 'a'],
    ['b', clinics('a', 'b'), 'b'],
    ['gone', clinics('a', 'b'), 'a'],
    ['kept', clinics(), 'kept'],
    [null, { fullName: 'x', email: 'y' }, null],
  ] as const)('stored %j with clinics of %j works in %j', (stored, user, expected) => {
    expect(chooseProviderId(stored, user as AuthUser)).toBe(expected)
  })

  it.each([
    ['/customers?x=1', '/customers?x=1'],
    ['//evil.test/x', undefined],
    ['/\\evil.test', undefined],
    ['https://evil.test/', undefined],
    ['customers', undefined],
    [undefined, undefined],
  ])('redirect %j is %j', (value, expected) => {
    expect(safeRedirect(value)).toBe(expected)
  })
})

describe('sign-in and sign-out', () => {
  it('signs in, keeps the answer, picks the clinic and follows a safe redirect', async () => {
    const sent = network((url) => json(200, url.endsWith('/me') ? clinics('p1', 'p2') : { accessToken: 'A', refreshToken: 'R', user: clinics('p1', 'p2') }))
    const router = await appRouter('/customers?x=1')
    expect(router.currentRoute.value.fullPath).toBe('/login?redirect=/customers?x=1')
    const store = useSessionStore()
    expect(await store.loginWithGoogle('id-token', 'OWNER')).toEqual({ success: true })
    expect(JSON.parse(sent[0].body as string)).toEqual({ idToken: 'id-token', requiredRole: 'OWNER' })
    expect(router.currentRoute.value.fullPath).toBe('/customers?x=1')
    expect([localStorage.getItem('auth_token'), localStorage.getItem('auth_refresh_token'), localStorage.getItem('current_provider_id')])
      .toEqual(['A', 'R', 'p1'])
    expect(store.isAuthenticated).toBe(true)
  })

  it('ignores an unsafe redirect and sends a signed-in user away from /login', async () => {
    network((url) => json(200, url.endsWith('/me') ? clinics('p1') : { accessToken: 'A', refreshToken: 'R', user: clinics('p1') }))
    const router = await appRouter('/login?redirect=//evil.test/')
    await useSessionStore().loginWithGoogle('id-token')
    expect(router.currentRoute.value.fullPath).toBe('/')
    await router.push('/login')
    expect(router.currentRoute.value.fullPath).toBe('/')
  })

  it.each([
    ['server message', json(403, { message: 'Tài khoản chưa được mời' }), 'Tài khoản chưa được mời'],
    ['no message', json(403, {}), '[POST] "http://api.test/api/v1/auth/google": 403 Forbidden'],
  ])('a failed sign-in yields its text (%s) and stores nothing', async (_, answer, error) => {
    network(() => answer)
    await appRouter('/login')
    expect(await useSessionStore().loginWithGoogle('bad')).toEqual({ success: false, error })
    expect(localStorage.length).toBe(0)
  })

  it('sign-out clears the four keys and filters, then tells the server without Authorization', async () => {
    localStorage.setItem('auth_token', 'A')
    localStorage.setItem('auth_refresh_token', 'R')
    localStorage.setItem('auth_user', JSON.stringify(clinics('p1')))
    localStorage.setItem('current_provider_id', 'p1')
    sessionStorage.setItem('filters:v2:customers', '{}')
    sessionStorage.setItem('keep', '1')
    const sent = network((url) => (url.endsWith('/me') ? json(200, clinics('p1')) : json(500, {})))
    const router = await appRouter('/customers')
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    await useSessionStore().logout()
    expect(router.currentRoute.value.path).toBe('/login')
    expect(localStorage.length).toBe(0)
    expect([sessionStorage.getItem('filters:v2:customers'), sessionStorage.getItem('keep')]).toEqual([null, '1'])
    const logout = sent.find((s) => s.url.endsWith('/api/v1/auth/logout'))!
    expect(JSON.parse(logout.body as string)).toEqual({ refreshToken: 'R', allDevices: false })
    expect(logout.headers.Authorization).toBeUndefined()
    expect(logout.headers['X-Provider-Id']).toBeUndefined()
    expect(errors).toHaveBeenCalledWith('Failed to log out from backend:', expect.anything())
    errors.mockRestore()
  })
})

describe('restoration and guard', () => {
  it('a failed refresh ends the signed-in state, keeps the clinic and keeps protected screens closed', async () => {
    localStorage.setItem('auth_token', 'A')
    localStorage.setItem('auth_refresh_token', 'R')
    localStorage.setItem('current_provider_id', 'p1')
    let meCalls = 0
    network((url) => {
      if (url.endsWith('/me')) return meCalls++ === 0 ? json(200, clinics('p1')) : json(401, {})
      return json(401, {})
    })
    const router = await appRouter('/records')
    const store = useSessionStore()
    await expect(useSessionStore().rehydrate()).resolves.toBeUndefined()
    const { useApi } = await import('@/core/api')
    await expect(useApi().auth.me()).rejects.toMatchObject({ status: 401 })
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/login'))
    expect([store.isAuthenticated, store.user, store.currentProviderId]).toEqual([false, null, 'p1'])
    expect(localStorage.getItem('current_provider_id')).toBe('p1')
    await router.push('/customers')
    expect(router.currentRoute.value.path).toBe('/login')
  })

  it('a token renewed by the transport is the store\'s token at once', async () => {
    localStorage.setItem('auth_token', 'old')
    localStorage.setItem('auth_refresh_token', 'R1')
    localStorage.setItem('current_provider_id', 'p1')
    network((url, headers) => {
      if (url.endsWith('/auth/refresh')) return json(200, { accessToken: 'new', refreshToken: 'R2', user: clinics('p1', 'p2') })
      return headers.Authorization === 'Bearer new' ? json(200, clinics('p1', 'p2')) : json(401, {})
    })
    const router = await appRouter('/records')
    const store = useSessionStore()
    expect(router.currentRoute.value.path).toBe('/records')
    expect([store.token, store.refreshToken, store.user?.providers?.length]).toEqual(['new', 'R2', 2])
    expect(localStorage.getItem('auth_token')).toBe('new')
  })

  it('the guard waits for restoration, which replaces a broken cached user by /me', async () => {
    localStorage.setItem('auth_token', 'A')
    localStorage.setItem('auth_refresh_token', 'R')
    localStorage.setItem('auth_user', '{broken')
    localStorage.setItem('current_provider_id', 'gone')
    network(() => json(200, clinics('p1', 'p2')))
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const router = await appRouter('/records')
    const store = useSessionStore()
    expect(store.isRehydrated).toBe(true)
    expect(store.user?.providers).toHaveLength(2)
    expect(store.currentProviderId).toBe('p1')
    // The stored clinic is not among the user's: told so, and started over in the first one.
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'))
    expect(SnackbarService.messages.map((m) => m.message)).toEqual([clinicAccessLost])
    expect(errors.mock.calls[0][0]).toBe('Failed to parse cached auth_user, clearing it:')
    errors.mockRestore()
  })

  it('a failing /me signs out; invitation links stay open without a session', async () => {
    localStorage.setItem('auth_token', 'A')
    localStorage.setItem('auth_refresh_token', 'R')
    network((url) => (url.endsWith('/me') ? json(403, {}) : json(200, {})))
    const router = await appRouter('/records')
    expect(router.currentRoute.value.path).toBe('/login')
    expect(localStorage.getItem('auth_token')).toBeNull()
    await router.push('/invite/abc')
    expect(router.currentRoute.value.path).toBe('/invite/abc')
  })
})

describe('a clinic the user no longer belongs to', () => {
  function signedInAt(providerId: string) {
    localStorage.setItem('auth_token', 'A')
    localStorage.setItem('auth_refresh_token', 'R')
    localStorage.setItem('current_provider_id', providerId)
  }
  const told = () => SnackbarService.messages.map((m) => m.message)

  it.each([
    ['moves to another clinic of theirs', clinics('p2', 'p3'), '/', 'p2', true],
    ['signs out when none is left', clinics(), '/login', null, false],
  ] as const)('found at restoration: %s', async (_, me, path, clinic, signedIn) => {
    signedInAt('p1')
    network(() => json(200, me))
    const router = await appRouter('/customers/42')
    const store = useSessionStore()
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe(path))
    expect([store.currentProviderId, store.isAuthenticated]).toEqual([clinic, signedIn])
    expect(told()).toEqual([clinicAccessLost])
  })

  it('a 403 of the current clinic checks the membership: gone moves on, still there changes nothing', async () => {
    signedInAt('p1')
    let member = true
    const sent = network((url) => {
      if (url.endsWith('/auth/me')) return json(200, member ? clinics('p1', 'p2') : clinics('p2'))
      return json(403, {})
    })
    const router = await appRouter('/customers')
    const store = useSessionStore()
    const { useApi } = await import('@/core/api')
    await expect(useApi().provider.getProviderCustomers()).rejects.toMatchObject({ status: 403 })
    await vi.waitFor(() => expect(sent.filter((s) => s.url.endsWith('/auth/me'))).toHaveLength(2))
    expect([store.currentProviderId, router.currentRoute.value.path, told()]).toEqual(['p1', '/customers', []])

    member = false
    await expect(useApi().staff.revokeInvite('i1')).rejects.toMatchObject({ status: 403 })
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'))
    expect([store.currentProviderId, localStorage.getItem('current_provider_id'), told()]).toEqual(['p2', 'p2', [clinicAccessLost]])
    expect(store.user?.providers?.map((p) => p.providerId)).toEqual(['p2'])
  })
})
