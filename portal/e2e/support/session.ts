import type { BrowserContext, Page } from 'playwright-core'
import { openBrowser, portalUrl, type BrowserSession } from './browser'

/** Demo accounts of the seeded clinic (the development identity provider knows them). */
export const demoAccounts = {
  owner: 'owner@demo.test',
  vet: 'vet@demo.test',
  receptionist: 'letan@demo.test',
  staff: 'nhanvien@demo.test',
} as const
export const webClientId = 'ternova-demo-web.apps.local'

export interface TokenAnswer {
  accessToken: string
  refreshToken: string
  user: { fullName: string; email: string; providers?: { providerId: string; providerName: string; staffRole: string }[] }
}

/** An ID token from the development identity provider, as its sign-in button would hand over. */
export async function devIdToken(email: string, baseUrl = portalUrl): Promise<string> {
  const response = await fetch(`${baseUrl}/gsi/credential`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, client_id: webClientId }),
  })
  if (!response.ok) throw new Error(`identity provider refused ${email}: ${response.status}`)
  return ((await response.json()) as { credential: string }).credential
}

/** Signs in over the API only, for scenarios that need data or tokens without the screens. */
export async function apiSignIn(email: string, baseUrl = portalUrl): Promise<TokenAnswer> {
  const response = await fetch(`${baseUrl}/api/v1/auth/google`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ idToken: await devIdToken(email, baseUrl) }),
  })
  if (!response.ok) throw new Error(`sign-in of ${email} failed: ${response.status} ${await response.text()}`)
  return (await response.json()) as TokenAnswer
}

/** Marks the product tours of these paths as seen, so their overlay stays out of the way. */
export async function skipTours(context: BrowserContext, paths: string[] = [
  '/', '/appointments', '/reminders', '/customers', '/records', '/messages', '/reviews', '/care-guides',
  '/services', '/inventory', '/reports', '/settings',
]) {
  const memory = JSON.stringify(Object.fromEntries(paths.map((path) => [path, 1])))
  await context.addInitScript((seen: string) => {
    if (!window.localStorage.getItem('ternova_tour_seen')) window.localStorage.setItem('ternova_tour_seen', seen)
  }, memory)
}

/** Presses the browser sign-in button and picks the account in the development chooser. */
export async function chooseGoogleAccount(page: Page, email: string) {
  await page.getByRole('button', { name: 'Đăng nhập bằng Google' }).click()
  const chooser = page.getByRole('dialog', { name: 'Chọn tài khoản' })
  await chooser.getByRole('textbox', { name: 'Email' }).fill(email)
  await chooser.getByRole('button', { name: 'Tiếp tục' }).click()
}

/** Signs in through the sign-in screen, starting from `path` (the guard sends it to /login). */
export async function signInThroughScreen(page: Page, email: string, path = '/login') {
  await page.goto(`${portalUrl}${path}`)
  await page.waitForURL((url) => url.pathname === '/login')
  await chooseGoogleAccount(page, email)
  await page.waitForURL((url) => url.pathname !== '/login')
}

/** A fresh browser already signed in as `email` (tours skipped), on `path`. */
export async function signedInBrowser(email: string, path = '/'): Promise<BrowserSession> {
  const session = await openBrowser()
  await skipTours(session.browser)
  await signInThroughScreen(session.page, email, path)
  return session
}

export function storedSession(page: Page) {
  return page.evaluate(() => ({
    token: localStorage.getItem('auth_token'),
    refreshToken: localStorage.getItem('auth_refresh_token'),
    user: localStorage.getItem('auth_user'),
    providerId: localStorage.getItem('current_provider_id'),
  }))
}
