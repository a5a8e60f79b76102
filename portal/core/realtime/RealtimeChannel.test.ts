import { afterEach, describe, expect, it, vi } from 'vitest'
import type { IStompSocket } from '@stomp/stompjs'
import { connectDeadlineMs, reconnectDelayMs, RealtimeChannel, type ChannelState } from './RealtimeChannel'

/** A socket the network swallowed: it never opens and only closes when told to. */
function silentSocket(): IStompSocket {
  const socket = {
    url: 'ws://clinic.test/ws', readyState: 0, binaryType: 'arraybuffer',
    onclose: null, onerror: null, onmessage: null, onopen: null,
    send: () => {},
    close() {
      if (socket.readyState === 3) return
      socket.readyState = 3
      queueMicrotask(() => (socket.onclose as ((event: unknown) => void) | null)?.({ code: 1006, reason: '', wasClean: false }))
    },
  }
  return socket as unknown as IStompSocket
}

afterEach(() => vi.useRealTimers())

describe('RealtimeChannel', () => {
  it('gives up an attempt that never connects and tries again after the usual pause', async () => {
    vi.useFakeTimers()
    const sockets: IStompSocket[] = []
    const states: ChannelState[] = []
    const channel = RealtimeChannel.open({
      apiBaseUrl: 'http://clinic.test/api', pageOrigin: 'http://clinic.test', providerId: 'P1',
      token: async () => 'token', onConnect: () => {}, onStateChange: (state) => states.push(state),
      createSocket: () => { const socket = silentSocket(); sockets.push(socket); return socket },
      log: () => {},
    })!
    await vi.advanceTimersByTimeAsync(connectDeadlineMs - 1)
    expect([sockets.length, states.at(-1)]).toEqual([1, 'connecting'])
    await vi.advanceTimersByTimeAsync(1)
    expect(states.at(-1)).toBe('down')
    await vi.advanceTimersByTimeAsync(reconnectDelayMs)
    expect(sockets.length).toBe(2)
    await channel.close()
  })
})
