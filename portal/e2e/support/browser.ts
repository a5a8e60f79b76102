import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { watchPageAnswers } from './answers'

export const portalUrl = 'http://127.0.0.1:8080'

const chromiumFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
]

export interface BrowserSession {
  browser: BrowserContext
  page: Page
  close(): Promise<void>
}

/**
 * Debian's Chromium with a fresh profile; never a downloaded browser. Scenarios about clinic
 * hours pass the clinic's time zone, so the page's wall-clock is the clinic's.
 */
export async function openBrowser(options: { timezoneId?: string } = {}): Promise<BrowserSession> {
  const profile = mkdtempSync(join(tmpdir(), 'ternova-chromium-'))
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: chromiumFlags,
    viewport: { width: 1280, height: 800 },
    locale: 'vi-VN',
    timezoneId: options.timezoneId,
  })
  watchPageAnswers(browser)
  const page = browser.pages()[0] ?? (await browser.newPage())
  return {
    browser,
    page,
    async close() {
      await browser.close()
      rmSync(profile, { recursive: true, force: true })
    },
  }
}

export type { Browser, Page }
