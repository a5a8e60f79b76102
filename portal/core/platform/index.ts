/**
 * Everything that depends on where the portal runs (inside the desktop shell or in a browser)
 * and on outside tags. Screens ask this module, never the window, so tests can swap it.
 */

import { runtimeConfig } from '@/core/config/runtimeConfig'
import { useApi } from '@/core/api'
import { PushToastService } from '@/core/services/pushToast'
import type { NotificationHost } from '@/core/notifications/desktopNotifications'
import { createPushRegistration, type PushHost, type PushRegistration } from './push'

/** How this host signs a user in with Google. */
export type GoogleSignIn =
  /** The shell's native sign-in; yields the ID token text, fails with the shell's text. */
  | { kind: 'shell'; idToken(): Promise<string> }
  /** Google's own button, drawn into the page. */
  | { kind: 'button' }

export interface Platform {
  googleSignIn: GoogleSignIn
  /** Null where push cannot work. */
  push: PushHost | null
  /** Null where the page has no Web Notifications (an insecure origin, an old browser). */
  notifications: NotificationHost | null
  startAnalytics(measurementId: string): void
  pageView(path: string, title: string): void
  reload(): void
}

interface Bridge {
  invoke(command: string, args: Record<string, unknown>, options?: unknown): Promise<unknown>
}

interface ShellWindow {
  isDesktopShell?: boolean
  desktopBridge?: Bridge
  dataLayer?: unknown[]
  gtag?: (...args: unknown[]) => void
}

const shellWindow = () => window as unknown as ShellWindow

const browserPush: PushHost = {
  available: () => typeof Notification !== 'undefined' && 'serviceWorker' in navigator,
  permission: () => Notification.permission,
  requestPermission: () => Notification.requestPermission(),
  registerServiceWorker: (url) => navigator.serviceWorker.register(url),
  loadSdk: () => import('./firebasePush').then((m) => m.firebasePush),
}

// The shell's web view offers the same API and grants it to the app's own origin, so one host
// serves both; in a browser the user's answer to the permission prompt decides.
const webNotifications: NotificationHost = {
  permission: () => Notification.permission,
  requestPermission: () => Notification.requestPermission(),
  focused: () => document.hasFocus(),
  show(notice, onClick) {
    const shown = new Notification(notice.title, { body: notice.body, tag: notice.tag })
    shown.onclick = () => {
      shown.close()
      onClick()
    }
  },
  focusWindow: () => window.focus(),
}

export const browserPlatform: Platform = {
  googleSignIn: { kind: 'button' },
  push: browserPush,
  notifications: typeof Notification === 'undefined' ? null : webNotifications,
  startAnalytics(measurementId: string) {
    const w = shellWindow()
    w.dataLayer = w.dataLayer ?? []
    // The tag reads its queue from dataLayer and expects the arguments object itself there.
    w.gtag = function gtag() {
      w.dataLayer!.push(arguments)
    }
    w.gtag('js', new Date())
    w.gtag('config', measurementId, { send_page_view: false })
    const script = document.createElement('script')
    script.async = true
    script.src = `https://www.googletagmanager.com/gtag/js?id=${encodeURIComponent(measurementId)}`
    document.head.appendChild(script)
  },
  pageView(path: string, title: string) {
    shellWindow().gtag?.('event', 'page_view', { page_path: path, page_title: title })
  },
  reload: () => window.location.reload(),
}

function shellPlatform(bridge: Bridge): Platform {
  return {
    ...browserPlatform,
    googleSignIn: { kind: 'shell', idToken: async () => String(await bridge.invoke('google_login', {})) },
    // Service workers cannot register on the shell's app origin.
    push: null,
  }
}

/** The shell marks its pages and hands them the bridge; both must be there. */
export function detectPlatform(): Platform {
  const { isDesktopShell, desktopBridge } = shellWindow()
  return isDesktopShell === true && desktopBridge ? shellPlatform(desktopBridge) : browserPlatform
}

let current: Platform | undefined

/** Read once, at the first use during start-up. */
export function platform(): Platform {
  current ??= detectPlatform()
  return current
}

/** Tests swap the platform; `undefined` detects it again at the next use. */
export function setPlatform(next: Platform | undefined) {
  current = next
}

let registration: PushRegistration | undefined

/** The one push set-up of the run, over the current platform, settings and API client. */
export function pushRegistration(): PushRegistration {
  registration ??= createPushRegistration({
    settings: runtimeConfig,
    host: () => platform().push,
    deviceToken: () => useApi().deviceToken,
    showToast: (title, body, data) => PushToastService.show(title, body, data),
  })
  return registration
}
