/**
 * Everything that depends on where the portal runs (inside the desktop shell or in a browser)
 * and on outside tags. Screens ask this module, never the window, so tests can swap it.
 */
export interface Platform {
  isDesktopShell(): boolean
  /** The shell's native Google sign-in; yields the ID token text, fails with the shell's text. */
  desktopGoogleLogin(): Promise<string>
  startAnalytics(measurementId: string): void
  pageView(path: string, title: string): void
  reload(): void
}

interface ShellWindow {
  isDesktopShell?: boolean
  desktopBridge?: { invoke(command: string, args: Record<string, unknown>, options?: unknown): Promise<unknown> }
  dataLayer?: unknown[]
  gtag?: (...args: unknown[]) => void
}

const shellWindow = () => window as unknown as ShellWindow

export const browserPlatform: Platform = {
  isDesktopShell: () => shellWindow().isDesktopShell === true && shellWindow().desktopBridge !== undefined,
  async desktopGoogleLogin() {
    const bridge = shellWindow().desktopBridge
    if (!bridge) throw new Error('desktop bridge unavailable')
    return String(await bridge.invoke('google_login', {}))
  },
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

let current: Platform = browserPlatform

export function platform(): Platform {
  return current
}

export function setPlatform(next: Platform | undefined) {
  current = next ?? browserPlatform
}
