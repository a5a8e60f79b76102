// Times our week calendar and a bare FullCalendar time grid, 200 bookings each, alternating in
// one Chromium page, and prints the ratio of the medians (target ≤ 1.2).
import { createServer } from 'node:http'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { extname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const outDir = process.argv[2]
const portal = fileURLToPath(new URL('../portal', import.meta.url))
const { chromium } = await import(pathToFileURL(`${portal}/node_modules/playwright-core/index.mjs`).href)

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' }
const server = createServer((request, response) => {
  const path = new URL(request.url, 'http://x').pathname
  try {
    const body = readFileSync(join(outDir, path === '/' ? 'index.html' : path))
    response.writeHead(200, { 'content-type': types[extname(path)] ?? 'text/html' }).end(body)
  } catch {
    response.writeHead(404).end()
  }
})
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
const profile = mkdtempSync(join(tmpdir(), 'ternova-calbench-'))
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  viewport: { width: 1280, height: 800 },
})
try {
  const page = browser.pages()[0] ?? (await browser.newPage())
  await page.goto(`http://127.0.0.1:${server.address().port}/`)
  await page.waitForFunction(() => 'runCalendarBench' in window, null, { timeout: 10_000 })
  const times = { ours: [], bare: [] }
  for (let round = 0; round < 23; round += 1) {
    for (const kind of round % 2 ? ['ours', 'bare'] : ['bare', 'ours']) {
      const ms = await page.evaluate((k) => window.runCalendarBench(k), kind)
      if (round >= 3) times[kind].push(ms)
    }
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]
  const ours = median(times.ours)
  const bare = median(times.bare)
  console.log(`week calendar, 200 bookings, data to painted grid (median of ${times.ours.length}): ours ${ours.toFixed(1)} ms, bare time grid ${bare.toFixed(1)} ms`)
  console.log(`ratio ${(ours / bare).toFixed(2)} (target ≤ 1.2)`)
} finally {
  await browser.close()
  rmSync(profile, { recursive: true, force: true })
  server.close()
}
