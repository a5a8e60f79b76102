import type { FirebaseSettings } from '@/core/config/runtimeConfig'

/** A message from the push service as the foreground handler receives it. */
export interface PushMessage {
  notification?: { title?: string; body?: string }
  data?: Record<string, string>
}

/** The push-messaging client's pieces that the set-up uses; loaded only when push is configured. */
export interface PushSdk {
  isSupported(): Promise<boolean>
  /** The app initialised earlier in this run, else a new one from the settings. */
  app(settings: FirebaseSettings): unknown
  getToken(app: unknown, vapidKey: string, registration: ServiceWorkerRegistration): Promise<string>
  /** Installs the foreground handler; the answer removes it. */
  onMessage(app: unknown, handler: (message: PushMessage) => void): () => void
}

/** What the host offers for push. */
export interface PushHost {
  /** Whether the browser has notifications and service workers at all. */
  available(): boolean
  permission(): string
  /** Answers at once when permission was already given. */
  requestPermission(): Promise<string>
  registerServiceWorker(url: string): Promise<ServiceWorkerRegistration>
  loadSdk(): Promise<PushSdk>
}

export interface PushDeps {
  settings(): { firebase: FirebaseSettings; fcmVapidKey: string }
  /** Null where push cannot work (inside the shell). */
  host(): PushHost | null
  deviceToken(): { register(token: string, platform?: string): Promise<unknown>; unregister(token: string): Promise<unknown> }
  showToast(title: string, body: string, data?: Record<string, unknown>): void
}

export interface PushRegistration {
  /** Sets push up when the settings and the browser allow it; never fails towards the caller. */
  enable(): Promise<void>
  /** Unregisters the device token registered in this run, if any. */
  disable(): Promise<void>
}

export const serviceWorkerPath = '/firebase-messaging-sw.js'

/** The service worker cannot read the page's settings, so they travel in its query string. */
export function serviceWorkerUrl(settings: FirebaseSettings): string {
  const { apiKey, authDomain, projectId, messagingSenderId, appId } = settings
  return `${serviceWorkerPath}?${new URLSearchParams({ apiKey, authDomain, projectId, messagingSenderId, appId })}`
}

export function createPushRegistration(deps: PushDeps): PushRegistration {
  let token: string | undefined
  let removeHandler: (() => void) | undefined

  async function enable() {
    const { firebase, fcmVapidKey } = deps.settings()
    const host = deps.host()
    if (!firebase.projectId || !fcmVapidKey || !host || !host.available()) return
    try {
      const sdk = await host.loadSdk()
      if (!(await sdk.isSupported())) return
      if (host.permission() === 'denied') return
      if ((await host.requestPermission()) !== 'granted') return
      const app = sdk.app(firebase)
      const registration = await host.registerServiceWorker(serviceWorkerUrl(firebase))
      const issued = await sdk.getToken(app, fcmVapidKey, registration)
      if (issued) {
        token = issued
        await deps.deviceToken().register(issued, 'WEB')
      }
      removeHandler?.()
      removeHandler = sdk.onMessage(app, (message) => {
        if (!message.notification) return
        deps.showToast(message.notification.title || 'Lumora AI', message.notification.body || '', message.data)
      })
    } catch (error) {
      console.warn('Push setup skipped:', error)
    }
  }

  async function disable() {
    if (!token) return
    const registered = token
    token = undefined
    try {
      await deps.deviceToken().unregister(registered)
    } catch {
      // Forgetting the device is best effort; nothing here is the user's concern.
    }
  }

  return { enable, disable }
}
