import { afterEach, describe, expect, it } from 'vitest'
import type { Locator, Page } from 'playwright-core'
import type { BrowserSession } from './support/browser'
import { demoAccounts, signedInBrowser } from './support/session'

let session: BrowserSession | undefined
afterEach(async () => {
  await session?.close()
  session = undefined
})

/** The button lies inside the window and inside its table's visible part, the table unscrolled. */
async function reachable(page: Page, button: Locator) {
  await button.waitFor()
  const place = await button.evaluate((el) => {
    const own = el.getBoundingClientRect()
    const table = el.closest('.overflow-x-auto')!
    const shown = table.getBoundingClientRect()
    return { right: own.right, left: own.left, tableLeft: shown.left, tableRight: shown.right, scrolled: table.scrollLeft }
  })
  expect(place.scrolled).toBe(0)
  expect(place.right).toBeLessThanOrEqual(Math.min(place.tableRight, page.viewportSize()!.width))
  expect(place.left).toBeGreaterThanOrEqual(place.tableLeft)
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
