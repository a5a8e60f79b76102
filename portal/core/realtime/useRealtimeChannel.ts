import { onBeforeUnmount, ref } from 'vue'
import { useApi } from '@/core/api'
import { runtimeConfig } from '@/core/config/runtimeConfig'
import { useSessionStore } from '@/core/session/store'
import { storedSession } from '@/core/session/storage'
import { connectToken } from './connectToken'
import { RealtimeChannel, type ChannelState } from './RealtimeChannel'
import { createChannelRegistry, type LiveTopics } from './sharedChannels'

// The page keeps one broker connection per clinic, shared by every part that listens.
const channels = createChannelRegistry((providerId, hooks) => RealtimeChannel.open({
  apiBaseUrl: runtimeConfig().apiBaseUrl,
  pageOrigin: window.location.origin,
  token: (refused) => connectToken(
    { token: storedSession.token, renew: () => useApi().renewSession() }, refused, Date.now() / 1000),
  providerId,
  onConnect: hooks.onConnect,
  onReconnect: hooks.onReconnect,
  onStateChange: hooks.onStateChange,
}))

/**
 * A screen's live topics: `open` once the screen has its first data, closed with the screen
 * (or by `close`, to open it again for another clinic).
 * `subscribeAll` runs on every connection, so each reconnect listens to the same topics again;
 * the screen's loads register with `onReconnect` to load again once the channel is back, since
 * whatever was published while it was down never arrives.
 */
export function useRealtimeChannel(subscribeAll: (topics: LiveTopics) => void) {
  const session = useSessionStore()
  const state = ref<ChannelState>('inactive')
  const reloads: (() => void)[] = []
  let leave: (() => void) | null = null
  let left = false

  function open() {
    const providerId = session.currentProviderId
    if (leave || left || !providerId) return
    leave = channels.join(providerId, {
      subscribeAll,
      onReconnect: () => { for (const reload of reloads) reload() },
      onStateChange: (next) => { state.value = next },
    })
  }

  function onReconnect(reload: () => void) {
    reloads.push(reload)
  }

  function close() {
    leave?.()
    leave = null
  }

  onBeforeUnmount(() => {
    left = true
    close()
  })

  return { state, open, close, onReconnect }
}
