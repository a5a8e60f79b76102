import { describe, expect, it, vi } from 'vitest'
import type { ChannelState } from './RealtimeChannel'
import { createChannelRegistry, type ChannelListener, type ConnectionHooks, type LiveTopics } from './sharedChannels'

/** A connection the test drives: `up()` connects (again), `down()` loses it. */
function fakeConnection(hooks: ConnectionHooks) {
  const live = new Set<string>()
  let connections = 0
  const connection = {
    state: 'connecting' as ChannelState,
    connected: false,
    closed: false,
    live,
    subscribe(destination: string) {
      if (!connection.connected) return null
      live.add(destination)
      return { unsubscribe: () => live.delete(destination) }
    },
    close: vi.fn(async () => { connection.closed = true }),
    up() {
      live.clear()
      connection.connected = true
      connection.state = 'connected'
      hooks.onStateChange('connected')
      hooks.onConnect()
      if (++connections > 1) hooks.onReconnect()
    },
    down() {
      connection.connected = false
      connection.state = 'down'
      hooks.onStateChange('down')
    },
  }
  hooks.onStateChange('connecting')
  return connection
}

function setup() {
  const opened: { providerId: string; connection: ReturnType<typeof fakeConnection> }[] = []
  const registry = createChannelRegistry((providerId, hooks) => {
    const connection = fakeConnection(hooks)
    opened.push({ providerId, connection })
    return connection
  })
  return { registry, opened }
}

function listener(...topics: string[]) {
  const states: ChannelState[] = []
  let view: LiveTopics | null = null
  const l: ChannelListener & { states: ChannelState[]; reconnects: number; view: () => LiveTopics | null } = {
    states,
    reconnects: 0,
    view: () => view,
    subscribeAll(t) {
      view = t
      for (const topic of topics) t.subscribe(topic.replace('{id}', t.providerId), () => {})
    },
    onReconnect() { l.reconnects++ },
    onStateChange(state) { states.push(state) },
  }
  return l
}

describe('one live connection per clinic', () => {
  it('shares the connection between listeners, each with its own topics, and closes it with the last one', () => {
    const { registry, opened } = setup()
    const frame = listener('/topic/chat-provider.{id}')
    const leaveFrame = registry.join('p1', frame)
    opened[0].connection.up()
    const screen = listener('/topic/appointments-provider.{id}')
    const leaveScreen = registry.join('p1', screen)

    expect(opened).toHaveLength(1)
    expect(screen.states).toEqual(['connected'])
    expect([...opened[0].connection.live]).toEqual(['/topic/chat-provider.p1', '/topic/appointments-provider.p1'])

    leaveScreen()
    expect([...opened[0].connection.live]).toEqual(['/topic/chat-provider.p1'])
    expect(screen.states.at(-1)).toBe('inactive')
    expect(opened[0].connection.close).not.toHaveBeenCalled()

    leaveFrame()
    expect(opened[0].connection.close).toHaveBeenCalledOnce()
    registry.join('p1', listener())
    expect(opened).toHaveLength(2)
  })

  it('subscribes everyone again after a reconnect, and tells only those who were there before', () => {
    const { registry, opened } = setup()
    const early = listener('/topic/a')
    registry.join('p1', early)
    const { connection } = opened[0]
    connection.up()
    const late = listener('/topic/b')
    registry.join('p1', late)
    expect(late.reconnects).toBe(0)

    connection.down()
    expect(early.states.at(-1)).toBe('down')
    connection.up()
    expect([...connection.live].sort()).toEqual(['/topic/a', '/topic/b'])
    expect([early.reconnects, late.reconnects]).toEqual([1, 1])
  })

  it('drops a listener\'s later subscriptions when it leaves, and keeps clinics apart', () => {
    const { registry, opened } = setup()
    const messages = listener()
    const leave = registry.join('p1', messages)
    registry.join('p2', listener())
    opened[0].connection.up()
    const presence = messages.view()!.subscribe('/topic/presence.c1', () => {})
    messages.view()!.subscribe('/topic/presence.c2', () => {})
    presence!.unsubscribe()
    expect([...opened[0].connection.live]).toEqual(['/topic/presence.c2'])

    leave()
    expect(opened[0].connection.live.size).toBe(0)
    expect(opened.map((o) => o.providerId)).toEqual(['p1', 'p2'])
    expect(opened[1].connection.close).not.toHaveBeenCalled()
  })
})
