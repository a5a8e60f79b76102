import { Client, Versions, type IStompSocket, type StompSubscription } from '@stomp/stompjs'
import { brokerAddress, connectHeaders } from './brokerAddress'

export const reconnectDelayMs = 5000
export const heartbeatMs = 10_000
/** An attempt that has not reached CONNECTED by then is closed and the next one scheduled. */
export const connectDeadlineMs = 15_000

/** `down` is a lost or refused connection while the next attempt is waiting. */
export type ChannelState = 'inactive' | 'connecting' | 'connected' | 'down'

export interface ChannelOptions {
  /** The API base setting; the broker sits at "/ws" beside it. */
  apiBaseUrl: string | null | undefined
  pageOrigin: string
  /**
   * Asked at every (re)connect, so a channel open all day presents the session's token of that
   * moment; `refused` says the broker turned the last attempt away before it connected.
   */
  token: (refused: boolean) => Promise<string | null | undefined>
  providerId: string | null | undefined
  /** Runs on every established connection, so topics are subscribed again after a reconnect. */
  onConnect: (channel: RealtimeChannel) => void
  /** Runs on every connection after the first, once subscribed: what was published meanwhile was missed. */
  onReconnect?: () => void
  onStateChange?: (state: ChannelState) => void
  /** Where the socket comes from; the browser's WebSocket unless a test brings its own. */
  createSocket?: (url: string, protocols: string[]) => IStompSocket
  log?: (message: string) => void
}

export interface Subscription {
  unsubscribe(): void
}

/**
 * A listen-only STOMP connection to the clinic service's broker, owned by one screen: opened
 * when the screen shows, closed when it is left. It retries every five seconds for as long as
 * it is open, since staff leave these screens up all day.
 */
export class RealtimeChannel {
  private readonly client: Client
  private stateValue: ChannelState = 'inactive'
  private connections = 0
  private refused = false

  private constructor(private readonly options: ChannelOptions & { providerId: string }) {
    const url = brokerAddress(options.apiBaseUrl, options.pageOrigin)
    const versions = Versions.default
    const log = options.log ?? ((message: string) => console.warn(message))
    this.client = new Client({
      webSocketFactory: () => (options.createSocket
        ? options.createSocket(url, versions.protocolVersions())
        : (new WebSocket(url, versions.protocolVersions()) as unknown as IStompSocket)),
      stompVersions: versions,
      // The client has no retry of its own once this throws, so it never does.
      beforeConnect: async () => {
        const refused = this.refused
        this.refused = false
        try {
          this.client.connectHeaders = connectHeaders(await options.token(refused))
        } catch (error) {
          log(`Realtime token not read: ${String(error)}`)
        }
      },
      heartbeatIncoming: heartbeatMs,
      heartbeatOutgoing: heartbeatMs,
      heartbeatToleranceMultiplier: 2,
      reconnectDelay: reconnectDelayMs,
      connectionTimeout: connectDeadlineMs,
      debug: () => {},
      onConnect: () => {
        this.setState('connected')
        options.onConnect(this)
        if (++this.connections > 1) options.onReconnect?.()
      },
      onStompError: (frame) => {
        if (!this.client.connected) this.refused = true
        log(`Realtime broker error: ${frame.headers.message ?? ''}`)
      },
      onWebSocketClose: () => {
        if (this.client.active) this.setState('down')
      },
    })
  }

  /** Nothing is opened without a current clinic: there would be no topic to listen to. */
  static open(options: ChannelOptions): RealtimeChannel | null {
    if (!options.providerId) return null
    const channel = new RealtimeChannel({ ...options, providerId: options.providerId })
    channel.setState('connecting')
    channel.client.activate()
    return channel
  }

  get providerId(): string {
    return this.options.providerId
  }

  get state(): ChannelState {
    return this.stateValue
  }

  get connected(): boolean {
    return this.client.connected
  }

  /** Only while connected; the handler gets the message body as text. */
  subscribe(destination: string, handler: (body: string) => void): Subscription | null {
    if (!this.client.connected) return null
    const subscription: StompSubscription = this.client.subscribe(destination, (message) => handler(message.body))
    return { unsubscribe: () => subscription.unsubscribe() }
  }

  /** Stops for good, a pending reconnect included. */
  async close(): Promise<void> {
    this.setState('inactive')
    await this.client.deactivate()
  }

  private setState(state: ChannelState) {
    if (state === this.stateValue) return
    this.stateValue = state
    this.options.onStateChange?.(state)
  }
}
