import type { ChannelState, Subscription } from './RealtimeChannel'

/** What one listener sees of its clinic's connection: its own subscriptions, dropped when it leaves. */
export interface LiveTopics {
  readonly providerId: string
  readonly connected: boolean
  subscribe(destination: string, handler: (body: string) => void): Subscription | null
}

export interface ChannelListener {
  /** Runs on every established connection, and at once when joining one already up. */
  subscribeAll(topics: LiveTopics): void
  /** A connection after the first: whatever was published meanwhile was missed. */
  onReconnect(): void
  onStateChange(state: ChannelState): void
}

/** What the registry needs of a connection (a `RealtimeChannel`, or a test's fake). */
export interface SharedConnection {
  readonly state: ChannelState
  readonly connected: boolean
  subscribe(destination: string, handler: (body: string) => void): Subscription | null
  close(): Promise<void>
}

export interface ConnectionHooks {
  onConnect(): void
  onReconnect(): void
  onStateChange(state: ChannelState): void
}

export type ConnectionOpener = (providerId: string, hooks: ConnectionHooks) => SharedConnection | null

interface Entry {
  connection: SharedConnection | null
  listeners: Map<ChannelListener, Subscription[]>
}

/**
 * One connection per clinic however many parts of the page listen to it (the frame's bell, the
 * desktop notifier, the open screen): each listener joins and leaves on its own, and the
 * connection closes with the last one.
 */
export function createChannelRegistry(open: ConnectionOpener) {
  const entries = new Map<string, Entry>()

  function topicsFor(providerId: string, entry: Entry, listener: ChannelListener): LiveTopics {
    return {
      providerId,
      get connected() {
        return !!entry.connection?.connected
      },
      subscribe(destination, handler) {
        const subscription = entry.connection?.subscribe(destination, handler)
        const held = entry.listeners.get(listener)
        if (!subscription || !held) return null
        held.push(subscription)
        return {
          unsubscribe: () => {
            subscription.unsubscribe()
            held.splice(held.indexOf(subscription), 1)
          },
        }
      },
    }
  }

  function subscribe(providerId: string, entry: Entry, listener: ChannelListener) {
    // A new connection holds none of the last one's subscriptions.
    entry.listeners.set(listener, [])
    listener.subscribeAll(topicsFor(providerId, entry, listener))
  }

  function join(providerId: string, listener: ChannelListener): () => void {
    let entry = entries.get(providerId)
    if (entry) {
      entry.listeners.set(listener, [])
      listener.onStateChange(entry.connection?.state ?? 'inactive')
      if (entry.connection?.connected) subscribe(providerId, entry, listener)
    } else {
      const created: Entry = { connection: null, listeners: new Map([[listener, []]]) }
      entry = created
      entries.set(providerId, created)
      created.connection = open(providerId, {
        onConnect: () => { for (const each of [...created.listeners.keys()]) subscribe(providerId, created, each) },
        onReconnect: () => { for (const each of [...created.listeners.keys()]) each.onReconnect() },
        onStateChange: (state) => { for (const each of [...created.listeners.keys()]) each.onStateChange(state) },
      })
      if (!created.connection) entries.delete(providerId)
    }
    const joined = entry
    return () => leave(providerId, joined, listener)
  }

  function leave(providerId: string, entry: Entry, listener: ChannelListener) {
    const held = entry.listeners.get(listener)
    if (!held) return
    if (entry.connection?.connected) for (const subscription of [...held]) subscription.unsubscribe()
    entry.listeners.delete(listener)
    listener.onStateChange('inactive')
    if (entry.listeners.size > 0 || entries.get(providerId) !== entry) return
    entries.delete(providerId)
    void entry.connection?.close()
  }

  return { join }
}
