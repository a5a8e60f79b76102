import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, describe, expect, it } from 'vitest'
import type { IStompSocket } from '@stomp/stompjs'
import WebSocket from 'ws'
import { connectToken, tokenExpiry } from '../core/realtime/connectToken'
import { RealtimeChannel, type ChannelState } from '../core/realtime/RealtimeChannel'
import { bookableServiceId, clinicTime, customerWithPet, ownerBooking, staffApi } from './support/appointments'
import { startService, type RunningService } from './support/service'

/** Resolves when `check` holds, polling; fails the test after `ms`. */
async function within(ms: number, what: string, check: () => boolean) {
  const deadline = Date.now() + ms
  while (!check()) {
    if (Date.now() > deadline) expect.fail(`${what} did not happen within ${ms} ms`)
    await new Promise((r) => setTimeout(r, 50))
  }
}

describe('realtime channel against the service broker', () => {
  const port = 18093
  const dataDir = mkdtempSync(join(tmpdir(), 'ternova-realtime-e2e-'))
  let service: RunningService | undefined
  let channel: RealtimeChannel | null = null

  afterAll(async () => {
    await channel?.close()
    await service?.stop()
    rmSync(dataDir, { recursive: true, force: true })
  })

  it('is down while the service is away, then connects again with a renewed token, subscribes again and hears the clinic again', async () => {
    // Tokens outlive the set-up below but not the service's absence.
    const lifetime = ['--access-token-seconds', '10']
    service = await startService({ port, dataDir, extraArgs: lifetime })
    const api = await staffApi('letan@demo.test', service.baseUrl)
    const party = await customerWithPet(api, 'Live')
    const serviceId = await bookableServiceId(api)
    let session = { accessToken: api.token, refreshToken: api.refreshToken }
    const renew = async () => {
      const response = await fetch(`${service!.baseUrl}/api/v1/auth/refresh`, {
        method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ refreshToken: session.refreshToken }),
      })
      if (!response.ok) throw new Error(`refresh answered ${response.status}`)
      session = (await response.json()) as typeof session
    }
    const states: ChannelState[] = []
    const messages: string[] = []
    let connects = 0
    let catchUps = 0
    channel = RealtimeChannel.open({
      apiBaseUrl: service.baseUrl,
      pageOrigin: 'http://unused.invalid',
      token: (refused) => connectToken({ token: () => session.accessToken, renew }, refused, Date.now() / 1000),
      providerId: api.providerId,
      createSocket: (url, protocols) => new WebSocket(url, protocols) as unknown as IStompSocket,
      onStateChange: (state) => states.push(state),
      onConnect: (live) => {
        connects += 1
        live.subscribe(`/topic/appointments-provider.${live.providerId}`, (body) => messages.push(body))
      },
      onReconnect: () => { catchUps += 1 },
    })
    await within(5000, 'the first connection', () => connects === 1)
    expect(catchUps).toBe(0)

    await service.stop()
    await within(5000, 'noticing the drop', () => channel!.state === 'down')
    const expiry = tokenExpiry(api.token)!
    await within(15_000, 'the first token running out', () => Date.now() / 1000 > expiry)
    service = await startService({ port, dataDir, extraArgs: lifetime })
    // One fixed 5 s wait after the drop, plus the renewal and the connection itself.
    await within(7000, 'the reconnect', () => connects === 2)
    expect(states).toEqual(['connecting', 'connected', 'down', 'connected'])
    expect(session.accessToken).not.toBe(api.token)
    expect(catchUps).toBe(1)

    await ownerBooking(api, party, serviceId, clinicTime(7, 9, 0, 2))
    await within(3000, 'the booking reaching the new subscription', () => messages.length === 1)
  })

  it('opens nothing without a current clinic', () => {
    expect(RealtimeChannel.open({ apiBaseUrl: '', pageOrigin: 'http://x', token: async () => 't', providerId: null, onConnect: () => {} })).toBeNull()
  })
})
