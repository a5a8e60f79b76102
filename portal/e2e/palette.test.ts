import { afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { portalUrl, type BrowserSession } from './support/browser'
import { createCustomer, signInAs, unique, uniquePhone, type CreatedCustomer } from './support/factories'
import { demoAccounts, signedInBrowser } from './support/session'

let session: BrowserSession | undefined
let customer: CreatedCustomer

beforeAll(async () => {
  const desk = await signInAs('receptionist')
  // The newest customer comes first among those a name finds, so this one leads "nguyen".
  customer = await createCustomer(desk, { fullName: unique('Nguyễn Văn Tìm '), phone: uniquePhone(), pets: [{ name: 'Mực' }] })
})

afterEach(async () => {
  await session?.close()
  session = undefined
})

/** Opens the box with Ctrl+K, types and waits until the answer to exactly that text is painted. */
async function searchFor(page: Page, text: string) {
  await page.getByTestId('palette-open').waitFor({ timeout: 5000 })
  await page.keyboard.press('Control+k')
  const box = page.getByRole('combobox', { name: 'Tìm nhanh' })
  await box.fill(text)
  await page.locator(`[role="listbox"][data-results-for="${text}"]`).waitFor({ timeout: 5000 })
  return box
}

const activeOption = (page: Page) => page.locator('[role="option"][aria-selected="true"]')

describe('command box', () => {
  it('finds a customer by a name typed without marks and by a phone fragment, and opens them from the keyboard', async () => {
    session = await signedInBrowser(demoAccounts.receptionist, '/reviews')
    const { page } = session
    const fragment = `${customer.phone.slice(0, 4)} ${customer.phone.slice(4, 8)}`
    for (const text of ['nguyen', fragment]) {
      await page.goto(`${portalUrl}/reviews`)
      const box = await searchFor(page, text)
      expect(await activeOption(page).textContent()).toContain(customer.fullName)
      expect(await page.getByRole('group', { name: 'Thú cưng' }).textContent()).toContain('Mực')
      await box.press('Enter')
      await page.waitForURL((url) => url.pathname === `/customers/${customer.id}`, { timeout: 5000 })
    }

    // Opened once, the customer leads the empty box.
    await page.keyboard.press('Control+k')
    const recent = page.getByRole('group', { name: 'Gần đây' })
    expect(await recent.getByRole('option').first().textContent()).toContain(customer.fullName)
    await page.keyboard.press('Escape')
    await page.getByTestId('palette').waitFor({ state: 'detached' })
  })

  it('"Thêm lịch hẹn" opens the booking popup on the appointments screen', async () => {
    session = await signedInBrowser(demoAccounts.receptionist, '/customers')
    const { page } = session
    await page.getByTestId('palette-open').waitFor({ timeout: 5000 })
    await page.keyboard.press('Control+k')
    const box = page.getByRole('combobox', { name: 'Tìm nhanh' })
    await box.fill('them lich')
    expect(await activeOption(page).textContent()).toContain('Thêm lịch hẹn')
    await box.press('Enter')
    await page.getByRole('dialog', { name: 'Thêm lịch hẹn mới' }).waitFor({ timeout: 5000 })
    expect(new URL(page.url()).pathname).toBe('/appointments')
    expect(new URL(page.url()).searchParams.has('action')).toBe(false)
  })
})
