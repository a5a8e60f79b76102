import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it, vi } from 'vitest'

// Served as it is from static/, so the test reads the very file browsers get.
const source = readFileSync(join(process.cwd(), 'static/firebase-messaging-sw.js'), 'utf8')

/** Runs the worker script against a fake worker scope and push client. */
function runWorker(query: string, windows: { focus?: () => Promise<unknown> }[] = []) {
  const listeners: Record<string, (event: unknown) => void> = {}
  let background: ((payload: unknown) => unknown) | undefined
  const firebase = {
    initializeApp: vi.fn(),
    messaging: () => ({ onBackgroundMessage: (handler: typeof background) => { background = handler } }),
  }
  const scope = {
    location: { href: `https://portal.test/firebase-messaging-sw.js${query}` },
    addEventListener: (name: string, handler: (event: unknown) => void) => { listeners[name] = handler },
    skipWaiting: vi.fn(),
    registration: { showNotification: vi.fn(() => Promise.resolve()) },
    clients: { claim: vi.fn(), matchAll: vi.fn(() => Promise.resolve(windows)), openWindow: vi.fn(() => Promise.resolve()) },
    firebase,
  }
  const importScripts = vi.fn()
  new Function('self', 'importScripts', source)(scope, importScripts)
  const click = async () => {
    let done: Promise<unknown> = Promise.resolve()
    const close = vi.fn()
    listeners.notificationclick!({ notification: { close }, waitUntil: (p: Promise<unknown>) => { done = p } })
    await done
    return close
  }
  return { scope, importScripts, firebase, background: (p: unknown) => background?.(p), hasBackground: () => !!background, click }
}

describe('push service worker', () => {
  it('without a project loads no script and only handles clicks, opening "/" when no window is open', async () => {
    const worker = runWorker('')
    expect(worker.importScripts).not.toHaveBeenCalled()
    expect(worker.hasBackground()).toBe(false)
    const close = await worker.click()
    expect(close).toHaveBeenCalled()
    expect(worker.scope.clients.matchAll).toHaveBeenCalledWith({ type: 'window', includeUncontrolled: true })
    expect(worker.scope.clients.openWindow).toHaveBeenCalledWith('/')
  })

  it('with a project reads its settings from the query, shows background messages and focuses an open window', async () => {
    const focus = vi.fn(() => Promise.resolve())
    const worker = runWorker('?apiKey=k%20y&authDomain=a.example&projectId=p1&messagingSenderId=42&appId=1%3A42%3Aweb', [{}, { focus }])
    expect(worker.importScripts).toHaveBeenCalledWith('/firebase-sdk/firebase-app-compat.js', '/firebase-sdk/firebase-messaging-compat.js')
    expect(worker.firebase.initializeApp).toHaveBeenCalledWith({ apiKey: 'k y', authDomain: 'a.example', projectId: 'p1', messagingSenderId: '42', appId: '1:42:web' })

    await worker.background({ notification: { body: 'Mực lúc 10:00' }, data: { type: 'CHAT' } })
    await worker.background({})
    expect(worker.scope.registration.showNotification.mock.calls).toEqual([
      ['Lumora AI', { body: 'Mực lúc 10:00', icon: '/favicon.ico', badge: '/favicon.ico', data: { type: 'CHAT' } }],
      ['Lumora AI', { body: '', icon: '/favicon.ico', badge: '/favicon.ico', data: {} }],
    ])

    await worker.click()
    expect(focus).toHaveBeenCalled()
    expect(worker.scope.clients.openWindow).not.toHaveBeenCalled()
  })
})
