// Keystroke to painted results in the command box, in Chromium on the demo clinic: each query is
// typed a character at a time into the open box, and the last keystroke is timed until the
// answer to the whole text has been painted. Prints the median (goal ≤ 100 ms).
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const [base, signedIn] = process.argv.slice(2)
const { accessToken, refreshToken, user } = JSON.parse(signedIn)
const portal = fileURLToPath(new URL('../portal', import.meta.url))
const { chromium } = await import(pathToFileURL(`${portal}/node_modules/playwright-core/index.mjs`).href)
const clinic = user.providers[0].providerId
const queries = ['nguyen', 'tran thi', 'an', '0912', '0903 4', 'viem da', 'vaccine', 'dinh thu', 'tiem']

const profile = mkdtempSync(join(tmpdir(), 'ternova-palettebench-'))
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  viewport: { width: 1280, height: 800 },
})
try {
  await browser.addInitScript(([token, refresh, who, id]) => {
    localStorage.setItem('auth_token', token)
    localStorage.setItem('auth_refresh_token', refresh)
    localStorage.setItem('auth_user', who)
    localStorage.setItem('current_provider_id', id)
    localStorage.setItem('ternova_tour_seen', JSON.stringify({ '/reviews': 1 }))
  }, [accessToken, refreshToken, JSON.stringify(user), clinic])
  const page = browser.pages()[0] ?? (await browser.newPage())
  await page.goto(`${base}/reviews`)
  await page.getByTestId('palette-open').waitFor({ timeout: 15_000 })
  await page.keyboard.press('Control+k')
  await page.getByTestId('palette-input').waitFor()

  // Types `text` into the box, a keystroke every 70 ms, and answers the milliseconds from the last
  // keystroke until its results are on screen (a frame after they are in the page).
  const typeAndTime = (text) => page.evaluate(async (text) => {
    const box = document.querySelector('[data-testid="palette-input"]')
    const list = document.querySelector('[role="listbox"]')
    const keystroke = (value) => {
      box.value = value
      box.dispatchEvent(new Event('input', { bubbles: true }))
    }
    keystroke('')
    for (let i = 1; i < text.length; i += 1) {
      keystroke(text.slice(0, i))
      await new Promise((resolve) => setTimeout(resolve, 70))
    }
    const painted = new Promise((resolve) => {
      const check = () => {
        if (list.getAttribute('data-results-for') !== text) return false
        requestAnimationFrame(() => setTimeout(resolve))
        return true
      }
      const observer = new MutationObserver(() => { if (check()) observer.disconnect() })
      observer.observe(list, { attributes: true, attributeFilter: ['data-results-for'] })
    })
    const started = performance.now()
    keystroke(text)
    await painted
    return performance.now() - started
  }, text)

  const times = []
  for (let round = 0; round < 6; round += 1) {
    for (const q of queries) {
      const ms = await typeAndTime(q)
      if (round > 0) times.push(ms)
    }
  }
  times.sort((a, b) => a - b)
  const median = times[Math.floor(times.length / 2)]
  const p90 = times[Math.floor(times.length * 0.9)]
  console.log(`command box, demo clinic, keystroke to painted results over ${times.length} searches: median ${median.toFixed(1)} ms, p90 ${p90.toFixed(1)} ms (goal: median <= 100 ms)`)
} finally {
  await browser.close()
  rmSync(profile, { recursive: true, force: true })
}
