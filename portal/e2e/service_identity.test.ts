import { createServer, type Server } from 'node:http'
import { createHash, randomBytes } from 'node:crypto'
import { readFileSync } from 'node:fs'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { openBrowser, portalUrl, type BrowserSession } from './support/browser'

// The development identity provider as the desktop shell meets it: the account chooser in a
// real browser, the loopback redirect, the code exchange with PKCE, then the API sign-in.
const profile = JSON.parse(readFileSync(new URL('../../config/profiles/demo.json', import.meta.url), 'utf8')) as {
  desktopClientId: string
  desktopClientSecret: string
}

interface Loopback {
  redirectUri: string
  nextCallback: () => Promise<URL>
  server: Server
}

async function startLoopback(): Promise<Loopback> {
  let deliver: (url: URL) => void = () => {}
  // Only the redirect itself counts: the browser also asks the loopback for its favicon, and
  // that request may arrive while the next sign-in is already waiting for its callback.
  const server = createServer((request, response) => {
    response.end('ok')
    const url = new URL(request.url ?? '/', 'http://127.0.0.1')
    if (url.pathname === '/callback') deliver(url)
  })
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const port = (server.address() as { port: number }).port
  return {
    redirectUri: `http://127.0.0.1:${port}/callback`,
    nextCallback: () => new Promise<URL>((resolve) => { deliver = resolve }),
    server,
  }
}

function pkce() {
  const verifier = randomBytes(48).toString('base64url')
  const challenge = createHash('sha256').update(verifier).digest('base64url')
  return { verifier, challenge }
}

describe('development identity provider in a browser', () => {
  let browser: BrowserSession
  let loopback: Loopback

  beforeAll(async () => {
    browser = await openBrowser()
    loopback = await startLoopback()
  })
  afterAll(async () => {
    await browser?.close()
    loopback?.server.close()
  })

  async function signInThroughChooser(choose: (session: BrowserSession) => Promise<void>) {
    const { verifier, challenge } = pkce()
    const query = new URLSearchParams({
      client_id: profile.desktopClientId,
      redirect_uri: loopback.redirectUri,
      response_type: 'code',
      scope: 'openid email profile',
      code_challenge: challenge,
      code_challenge_method: 'S256',
      state: 'state-123',
    })
    const callback = loopback.nextCallback()
    await browser.page.goto(`${portalUrl}/o/oauth2/v2/auth?${query}`)
    await choose(browser)
    const redirected = await callback
    expect(redirected.searchParams.get('state')).toBe('state-123')

    const tokens = await fetch(`${portalUrl}/token`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({
        grant_type: 'authorization_code',
        code: redirected.searchParams.get('code') ?? '',
        client_id: profile.desktopClientId,
        client_secret: profile.desktopClientSecret,
        redirect_uri: loopback.redirectUri,
        code_verifier: verifier,
      }),
    })
    expect(tokens.status).toBe(200)
    const { id_token: idToken } = (await tokens.json()) as { id_token: string }
    return fetch(`${portalUrl}/api/v1/auth/google`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ idToken }),
    })
  }

  it('signs in a demo account picked in the chooser', async () => {
    const answer = await signInThroughChooser(async ({ page }) => {
      await page.getByRole('heading', { name: 'Chọn tài khoản' }).waitFor()
      await page.getByRole('button', { name: /letan@demo\.test/ }).click()
    })
    expect(answer.status).toBe(200)
    const body = (await answer.json()) as { user: { email: string; providers: { staffRole: string }[] } }
    expect(body.user.email).toBe('letan@demo.test')
    expect(body.user.providers.map((p) => p.staffRole)).toEqual(['RECEPTIONIST'])
  })

  it('accepts another address typed in the chooser, which the API then refuses with a message', async () => {
    const answer = await signInThroughChooser(async ({ page }) => {
      await page.getByRole('textbox', { name: 'Email' }).fill('nguoi.la@example.com')
      await page.getByRole('button', { name: 'Tiếp tục' }).click()
    })
    expect(answer.status).toBe(403)
    const body = (await answer.json()) as { message: string }
    expect(body.message).toContain('nguoi.la@example.com')
  })
})
