import { afterEach, describe, expect, it, vi } from 'vitest'
import type { FirebaseSettings } from '@/core/config/runtimeConfig'
import { createPushRegistration, type PushHost, type PushMessage, type PushSdk } from './push'

const configured: FirebaseSettings = { apiKey: 'k y', authDomain: 'a.example', projectId: 'p1', messagingSenderId: '42', appId: '1:42:web' }
const shipped: FirebaseSettings = { apiKey: '', authDomain: '', projectId: '', messagingSenderId: '', appId: '' }

function fakes(options: { firebase?: FirebaseSettings; vapid?: string; permission?: string; asked?: string; host?: boolean; token?: string } = {}) {
  let foreground: ((m: PushMessage) => void) | undefined
  const sdk: PushSdk = {
    isSupported: vi.fn(() => Promise.resolve(true)),
    app: vi.fn(() => 'app'),
    getToken: vi.fn(() => Promise.resolve(options.token ?? 'device-1')),
    onMessage: vi.fn((_app, handler) => { foreground = handler; return vi.fn() }),
  }
  const host: PushHost = {
    available: () => true,
    permission: () => options.permission ?? 'default',
    requestPermission: vi.fn(() => Promise.resolve(options.asked ?? 'granted')),
    registerServiceWorker: vi.fn(() => Promise.resolve({} as ServiceWorkerRegistration)),
    loadSdk: vi.fn(() => Promise.resolve(sdk)),
  }
  const deviceToken = { register: vi.fn(() => Promise.resolve()), unregister: vi.fn(() => Promise.resolve()) }
  const showToast = vi.fn()
  const push = createPushRegistration({
    settings: () => ({ firebase: options.firebase ?? configured, fcmVapidKey: options.vapid ?? 'vapid' }),
    host: () => (options.host === false ? null : host),
    deviceToken: () => deviceToken,
    showToast,
  })
  return { push, sdk, host, deviceToken, showToast, receive: (m: PushMessage) => foreground?.(m) }
}

afterEach(() => vi.restoreAllMocks())

describe('PushRegistration', () => {
  it.each([
    ['the shipped profile (empty settings)', { firebase: shipped, vapid: '' }],
    ['no VAPID key', { vapid: '' }],
    ['inside the shell', { host: false }],
  ])('with %s loads nothing, asks nothing and registers nothing', async (_, options) => {
    const warn = vi.spyOn(console, 'warn')
    const { push, host, deviceToken } = fakes(options)
    await push.enable()
    expect(host.loadSdk).not.toHaveBeenCalled()
    expect(host.requestPermission).not.toHaveBeenCalled()
    expect(host.registerServiceWorker).not.toHaveBeenCalled()
    expect(deviceToken.register).not.toHaveBeenCalled()
    expect(warn).not.toHaveBeenCalled()
  })

  it.each([
    ['denied before', { permission: 'denied' }, false],
    ['not granted when asked', { asked: 'default' }, true],
  ])('permission %s: nothing is registered and nothing is logged', async (_, options, asked) => {
    const warn = vi.spyOn(console, 'warn')
    const { push, host, deviceToken } = fakes(options)
    await push.enable()
    expect(vi.mocked(host.requestPermission).mock.calls.length > 0).toBe(asked)
    expect(host.registerServiceWorker).not.toHaveBeenCalled()
    expect(deviceToken.register).not.toHaveBeenCalled()
    expect(warn).not.toHaveBeenCalled()
  })

  it('registers the worker with the settings in its query, sends the token as WEB and toasts foreground messages', async () => {
    const { push, host, sdk, deviceToken, showToast, receive } = fakes()
    await push.enable()
    const url = new URL(vi.mocked(host.registerServiceWorker).mock.calls[0]![0], 'https://portal.test')
    expect(url.pathname).toBe('/firebase-messaging-sw.js')
    expect(Object.fromEntries(url.searchParams)).toEqual(configured)
    expect(sdk.getToken).toHaveBeenCalledWith('app', 'vapid', {})
    expect(deviceToken.register).toHaveBeenCalledWith('device-1', 'WEB')

    receive({ notification: { title: 'Lịch hẹn mới', body: 'Mực lúc 10:00' }, data: { type: 'APPOINTMENT_NEW' } })
    receive({ notification: {} })
    receive({ data: { type: 'CHAT' } })
    expect(showToast.mock.calls).toEqual([
      ['Lịch hẹn mới', 'Mực lúc 10:00', { type: 'APPOINTMENT_NEW' }],
      ['Lumora AI', '', undefined],
    ])

    // Enabling again sends the same token again and keeps one foreground handler.
    await push.enable()
    expect(deviceToken.register).toHaveBeenCalledTimes(2)
    expect(vi.mocked(sdk.onMessage).mock.results[0]!.value).toHaveBeenCalledTimes(1)

    await push.disable()
    await push.disable()
    expect(deviceToken.unregister).toHaveBeenCalledTimes(1)
    expect(deviceToken.unregister).toHaveBeenCalledWith('device-1')
  })

  it('a failing step ends the set-up quietly with a warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { push, host, deviceToken } = fakes()
    vi.mocked(host.registerServiceWorker).mockRejectedValue(new Error('blocked'))
    await expect(push.enable()).resolves.toBeUndefined()
    expect(deviceToken.register).not.toHaveBeenCalled()
    expect(warn).toHaveBeenCalledWith('Push setup skipped:', expect.any(Error))
  })
})
