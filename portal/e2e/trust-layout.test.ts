import { afterEach, describe, expect, it } from 'vitest'
import type { Locator, Page } from 'playwright-core'
import type { BrowserSession } from './support/browser'
import { demoAccounts, signedInBrowser } from './support/session'

let session: BrowserSession | undefined
afterEach(async () => {
  await session?.close()
  session = undefined
})

/** The button is inside the window and on top at its centre, with the page and its table unscrolled. */
async function reachable(page: Page, button: Locator) {
  await button.waitFor()
  const box = (await button.boundingBox())!
  const viewport = page.viewportSize()!
  expect(box.x + box.width).toBeLessThanOrEqual(viewport.width)
  const onTop = await button.evaluate((el, point) => {
    const hit = document.elementFromPoint(point.x, point.y)
    return !!hit && (el === hit || el.contains(hit))
  }, { x: box.x + box.width / 2, y: box.y + box.height / 2 })
  expect(onTop).toBe(true)
}

describe('a 1024 × 640 window', () => {
  it('reaches every table\'s action buttons without scrolling sideways', async () => {
    session = await signedInBrowser(demoAccounts.owner, '/customers')
    const { page } = session
    await page.setViewportSize({ width: 1024, height: 640 })
    await reachable(page, page.locator('tbody tr').first().getByRole('button', { name: 'Chi tiết' }))

    await page.goto(`${new URL(page.url()).origin}/services`)
    await reachable(page, page.locator('tbody tr').first().getByRole('button').last())

    await page.goto(`${new URL(page.url()).origin}/settings`)
    await reachable(page, page.getByTestId('staff-table').locator('tbody tr').first().getByRole('button', { name: 'Gỡ khỏi phòng khám' }))
  })
})
