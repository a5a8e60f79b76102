import { describe, expect, it, vi } from 'vitest'
import { browserPlatform, detectPlatform } from './index'

describe('browser platform', () => {
  it('loads the analytics tag for the id with automatic page views off, then sends page views', () => {
    browserPlatform.startAnalytics('G-TEST1')
    browserPlatform.pageView('/records', 'Ternova')
    const queue = ((window as unknown as { dataLayer: IArguments[] }).dataLayer).map((entry) => Array.from(entry))
    expect(queue.slice(1)).toEqual([
      ['config', 'G-TEST1', { send_page_view: false }],
      ['event', 'page_view', { page_path: '/records', page_title: 'Ternova' }],
    ])
    expect(document.head.querySelector('script')?.getAttribute('src')).toBe('https://www.googletagmanager.com/gtag/js?id=G-TEST1')
  })

  it('signs in through the shell only when the flag and the bridge are both there', async () => {
    expect(detectPlatform().googleSignIn).toEqual({ kind: 'button' })
    Object.assign(window, { isDesktopShell: true })
    expect(detectPlatform().googleSignIn).toEqual({ kind: 'button' })
    const invoke = vi.fn(() => Promise.resolve('id-token'))
    Object.assign(window, { desktopBridge: { invoke } })
    const signIn = detectPlatform().googleSignIn
    expect(signIn.kind).toBe('shell')
    // Service workers cannot register on the shell's app origin, so push is off there.
    expect(detectPlatform().push).toBeNull()
    expect(browserPlatform.push).not.toBeNull()
    expect(signIn.kind === 'shell' && await signIn.idToken()).toBe('id-token')
    expect(invoke).toHaveBeenCalledWith('google_login', {})
  })
})
