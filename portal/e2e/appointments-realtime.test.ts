import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, describe, expect, it } from 'vitest'
import type { IStompSocket } from '@stomp/stompjs'
import WebSocket from 'ws'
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

  it('is down while the service is away, then subscribes again on its own and hears the clinic again', async () => {
    service = await startService({ port, dataDir })
    const api = await staffApi('letan@demo.test', service.baseUrl)
    const party = await customerWithPet(api, 'Live')
    const serviceId = await bookableServiceId(api)
    const states: ChannelState[] = []
    const messages: string[] = []
    let connects = 0
    channel = RealtimeChannel.open({
      apiBaseUrl: service.baseUrl,
      pageOrigin: 'http://unused.invalid',
      token: api.token,
      providerId: api.providerId,
      createSocket: (url, protocols) => new WebSocket(url, protocols) as unknown as IStompSocket,
      onStateChange: (state) => states.push(state),
      onConnect: (live) => {
        connects += 1
        live.subscribe(`/topic/appointments-provider.${live.providerId}`, (body) => messages.push(body))
      },
    })
    await within(5000, 'the first connection', () => connects === 1)

    await service.stop()
    await within(5000, 'noticing the drop', () => channel!.state === 'down')
    service = await startService({ port, dataDir })
    // One fixed 5 s wait after the drop, plus the connection itself.
    await within(7000, 'the reconnect', () => connects === 2)
    expect(states).toEqual(['connecting', 'connected', 'down', 'connected'])

    await ownerBooking(api, party, serviceId, clinicTime(7, 9, 0, 2))
    await within(3000, 'the booking reaching the new subscription', () => messages.length === 1)
  })

  it('opens nothing without a current clinic', () => {
    expect(RealtimeChannel.open({ apiBaseUrl: '', pageOrigin: 'http://x', token: 't', providerId: null, onConnect: () => {} })).toBeNull()
  })
})
