import { afterEach, expect, it } from 'vitest'
import type { BrowserSession } from './support/browser'
import { demoAccounts, signedInBrowser } from './support/session'

let session: BrowserSession | undefined

afterEach(async () => {
  await session?.close()
  session = undefined
})

it('a notification list that cannot be read shows its failure with "Thử lại", never an empty list, and retrying lists it', async () => {
  session = await signedInBrowser(demoAccounts.receptionist, '/')
  const { page } = session
  // The list fails (the client's own repetition of the GET included) until the service recovers;
  // the unread count goes through.
  let recovered = false
  await page.route((url) => url.pathname === '/api/v1/notifications', async (route) => {
    if (recovered) return route.continue()
    return route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ message: 'Máy chủ đang bận' }) })
  })

  await page.getByTestId('notification-bell').click()
  const panel = page.getByTestId('notification-panel')
  const failure = panel.getByTestId('load-failed')
  await failure.getByText('Không thể tải thông báo').waitFor()
  await failure.getByText('Máy chủ đang bận').waitFor()
  expect(await panel.getByText('Chưa có thông báo nào').count()).toBe(0)

  recovered = true
  await failure.getByRole('button', { name: 'Thử lại' }).click()
  await failure.waitFor({ state: 'detached' })
  await panel.getByTestId('notification-row').or(panel.getByText('Chưa có thông báo nào')).first().waitFor()
})
