import { readFileSync } from 'node:fs'
import { createServer } from 'node:net'
import * as oidc from 'openid-client'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startService, type RunningService } from './support/service'

// The development identity provider held to what a certified OpenID Connect relying party
// expects of the real one: discovery, authorization code with PKCE, state and nonce, and the
// token exchange with every ID-token check the library makes.
const profile = JSON.parse(readFileSync(new URL('../../config/profiles/demo.json', import.meta.url), 'utf8')) as {
  googleClientId: string
}

async function freePort(): Promise<number> {
  const server = createServer()
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const port = (server.address() as { port: number }).port
  await new Promise((resolve) => server.close(resolve))
  return port
}

describe('development identity provider and a certified relying-party library', () => {
  let service: RunningService

  beforeAll(async () => {
    service = await startService({ port: await freePort() })
  })
  afterAll(async () => {
    await service?.stop()
  })

  it('signs in through discovery, authorization code with PKCE and the token exchange', async () => {
    const config = await oidc.discovery(new URL(service.baseUrl), profile.googleClientId, undefined, oidc.None(), {
      execute: [oidc.allowInsecureRequests],
      timeout: 10,
    })
    expect(config.serverMetadata().issuer).toBe(service.baseUrl)

    const verifier = oidc.randomPKCECodeVerifier()
    const state = oidc.randomState()
    const nonce = oidc.randomNonce()
    const authorization = oidc.buildAuthorizationUrl(config, {
      redirect_uri: 'http://127.0.0.1:41234/callback',
      scope: 'openid email profile',
      code_challenge: await oidc.calculatePKCECodeChallenge(verifier),
      code_challenge_method: 'S256',
      state,
      nonce,
      // Picks the account the chooser would offer, so the provider redirects at once.
      login_hint: 'vet@demo.test',
    })
    const chosen = await fetch(authorization, { redirect: 'manual', signal: AbortSignal.timeout(10_000) })
    expect(chosen.status).toBe(302)

    const tokens = await oidc.authorizationCodeGrant(config, new URL(chosen.headers.get('location') ?? ''), {
      pkceCodeVerifier: verifier,
      expectedState: state,
      expectedNonce: nonce,
      idTokenExpected: true,
    })
    const claims = tokens.claims()
    expect(claims?.email).toBe('vet@demo.test')
    expect(claims?.nonce).toBe(nonce)

    // The ID token the library accepted is one the API signs in with.
    const signIn = await fetch(`${service.baseUrl}/api/v1/auth/google`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ idToken: tokens.id_token }),
      signal: AbortSignal.timeout(10_000),
    })
    expect(signIn.status).toBe(200)
  })
})
