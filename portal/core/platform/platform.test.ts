import { describe, expect, it } from 'vitest'
import { browserPlatform } from './index'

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

  it('is in the shell only when the flag and the bridge are both there', () => {
    expect(browserPlatform.isDesktopShell()).toBe(false)
    Object.assign(window, { isDesktopShell: true })
    expect(browserPlatform.isDesktopShell()).toBe(false)
    Object.assign(window, { desktopBridge: { invoke: () => Promise.resolve('t') } })
    expect(browserPlatform.isDesktopShell()).toBe(true)
  })
})
