import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { Client, type IFrame, type IStompSocket } from '@stomp/stompjs'
import WebSocket from 'ws'
import { startService, type RunningService } from './support/service'
import { apiSignIn } from './support/session'

// The live channel of the reference service, driven by the same STOMP client the portal uses.

interface SignedIn {
  accessToken: string
  providerIds: string[]
}

async function signIn(baseUrl: string, email: string): Promise<SignedIn> {
  const answer = await apiSignIn(email, baseUrl)
  return { accessToken: answer.accessToken, providerIds: (answer.user.providers ?? []).map((p) => p.providerId) }
}

type EventKind = 'open' | 'connect' | 'error' | 'close' | 'receipt' | 'pong'
interface ChannelEvent {
  kind: EventKind
  frame?: IFrame
  protocol?: string
}

/** Everything a client went through, in order, with a way to wait for the n-th event of a kind. */
class Recorder {
  readonly events: ChannelEvent[] = []
  private waiters: { kind: EventKind; count: number; resolve: () => void }[] = []

  push(event: ChannelEvent) {
    this.events.push(event)
    this.waiters = this.waiters.filter((w) => {
      if (this.count(w.kind) < w.count) return true
      w.resolve()
      return false
    })
  }

  count(kind: EventKind) {
    return this.events.filter((e) => e.kind === kind).length
  }

  of(kind: EventKind) {
    return this.events.filter((e) => e.kind === kind)
  }

  async waitFor(kind: EventKind, count = 1) {
    if (this.count(kind) >= count) return
    await new Promise<void>((resolve) => this.waiters.push({ kind, count, resolve }))
  }
}

interface ChannelOptions {
  token?: string
  heartbeatMs?: number
  reconnectDelay?: number
  onConnect?: (client: Client) => void
}

/** A client set up as the portal's realtime channel sets it up (subprotocols, headers, heart-beats). */
function openChannel(baseUrl: string, recorder: Recorder, options: ChannelOptions = {}): Client {
  const url = `${baseUrl.replace(/^http/, 'ws')}/ws`
  const client: Client = new Client({
    webSocketFactory: () => {
      const socket = new WebSocket(url, ['v12.stomp', 'v11.stomp', 'v10.stomp'])
      socket.on('open', () => recorder.push({ kind: 'open', protocol: socket.protocol }))
      return socket as unknown as IStompSocket
    },
    connectHeaders: options.token ? { Authorization: `Bearer ${options.token}` } : {},
    heartbeatIncoming: options.heartbeatMs ?? 10_000,
    heartbeatOutgoing: options.heartbeatMs ?? 10_000,
    reconnectDelay: options.reconnectDelay ?? 0,
    debug: (line) => {
      if (line === '<<< PONG') recorder.push({ kind: 'pong' })
    },
    onConnect: (frame) => {
      recorder.push({ kind: 'connect', frame })
      options.onConnect?.(client)
    },
    onStompError: (frame) => recorder.push({ kind: 'error', frame }),
    onWebSocketClose: () => recorder.push({ kind: 'close' }),
  })
  client.activate()
  return client
}

let receiptCounter = 0

/** Subscribes with a receipt: the broker answers it only once the subscription is allowed and active. */
function subscribeConfirmed(client: Client, recorder: Recorder, destination: string) {
  const receipt = `receipt-${receiptCounter++}`
  client.watchForReceipt(receipt, (frame) => recorder.push({ kind: 'receipt', frame }))
  client.subscribe(destination, () => undefined, { receipt })
}

describe('broker on /ws', () => {
  let service: RunningService
  let owner: SignedIn

  beforeAll(async () => {
    service = await startService({ port: 18090 })
    owner = await signIn(service.baseUrl, 'owner@demo.test')
    expect(owner.providerIds.length).toBe(2)
  })

  afterAll(async () => {
    await service?.stop()
  })

  it('connects with the access token on 1.2 and subscribes to the topics of both clinics', async () => {
    const recorder = new Recorder()
    const client = openChannel(service.baseUrl, recorder, { token: owner.accessToken })
    await recorder.waitFor('connect')
    expect(recorder.of('open')[0].protocol).toBe('v12.stomp')
    expect(recorder.of('connect')[0].frame?.headers.version).toBe('1.2')

    const topics = owner.providerIds.flatMap((id) => [`/topic/appointments-provider.${id}`, `/topic/chat-provider.${id}`])
    for (const topic of topics) subscribeConfirmed(client, recorder, topic)
    await recorder.waitFor('receipt', topics.length)
    expect(recorder.count('error')).toBe(0)
    await client.deactivate()
  })

  it('refuses a missing or unknown token with an ERROR frame, then closes', async () => {
    const cases = [
      { token: undefined, message: 'authorization required' },
      { token: 'khong-phai-token', message: 'invalid or expired access token' },
    ]
    for (const c of cases) {
      const recorder = new Recorder()
      const client = openChannel(service.baseUrl, recorder, { token: c.token })
      await recorder.waitFor('close')
      expect(recorder.of('error').map((e) => e.frame?.headers.message)).toEqual([c.message])
      expect(recorder.count('connect')).toBe(0)
      await client.deactivate()
    }
  })

  it('ends the connection of a client that subscribes to another clinic or publishes', async () => {
    const cases: { act: (client: Client) => void; message: string }[] = [
      {
        act: (client) => client.subscribe('/topic/appointments-provider.phong-kham-khac', () => undefined),
        message: 'not allowed to subscribe to /topic/appointments-provider.phong-kham-khac',
      },
      {
        act: (client) => client.publish({ destination: `/topic/chat-provider.${owner.providerIds[0]}`, body: '{}' }),
        message: 'clients cannot publish',
      },
    ]
    for (const c of cases) {
      const recorder = new Recorder()
      const client = openChannel(service.baseUrl, recorder, { token: owner.accessToken, onConnect: c.act })
      await recorder.waitFor('close')
      expect(recorder.of('error').map((e) => e.frame?.headers.message)).toEqual([c.message])
      await client.deactivate()
    }
  })

  it('keeps a quiet connection open with heart-beats both ways', async () => {
    const recorder = new Recorder()
    const client = openChannel(service.baseUrl, recorder, { token: owner.accessToken, heartbeatMs: 2000 })
    await recorder.waitFor('connect')
    expect(recorder.of('connect')[0].frame?.headers['heart-beat']).toMatch(/^\d+,\d+$/)
    // Three server heart-beats span more than twice the agreed interval: had the client's own
    // heart-beats not reached the broker, it would have closed the connection by then.
    await recorder.waitFor('pong', 3)
    expect(recorder.count('close')).toBe(0)
    expect(client.connected).toBe(true)
    await client.deactivate()
  })
})

describe('broker across a service restart', () => {
  const port = 18091
  const dataDir = mkdtempSync(join(tmpdir(), 'ternova-broker-e2e-'))
  let service: RunningService | undefined

  afterAll(async () => {
    await service?.stop()
    rmSync(dataDir, { recursive: true, force: true })
  })

  it('reconnects and subscribes again once the service is back', async () => {
    service = await startService({ port, dataDir })
    const owner = await signIn(service.baseUrl, 'owner@demo.test')
    const topic = `/topic/appointments-provider.${owner.providerIds[0]}`
    const recorder = new Recorder()
    const client = openChannel(service.baseUrl, recorder, {
      token: owner.accessToken,
      reconnectDelay: 200,
      onConnect: (c) => subscribeConfirmed(c, recorder, topic),
    })
    await recorder.waitFor('receipt', 1)

    await service.stop()
    await recorder.waitFor('close', 1)
    service = await startService({ port, dataDir })

    await recorder.waitFor('receipt', 2)
    expect(recorder.count('connect')).toBe(2)
    expect(recorder.count('error')).toBe(0)
    await client.deactivate()
  })
})
