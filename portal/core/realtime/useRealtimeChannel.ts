import { onBeforeUnmount, ref } from 'vue'
import { runtimeConfig } from '@/core/config/runtimeConfig'
import { useSessionStore } from '@/core/session/store'
import { RealtimeChannel, type ChannelState } from './RealtimeChannel'

/**
 * A screen's live channel: `open` once the screen has its first data, closed with the screen.
 * `subscribeAll` runs on every connection, so each reconnect listens to the same topics again.
 */
export function useRealtimeChannel(subscribeAll: (channel: RealtimeChannel) => void) {
  const session = useSessionStore()
  const state = ref<ChannelState>('inactive')
  let channel: RealtimeChannel | null = null
  let left = false

  function open() {
    if (channel || left) return
    channel = RealtimeChannel.open({
      apiBaseUrl: runtimeConfig().apiBaseUrl,
      pageOrigin: window.location.origin,
      token: session.token,
      providerId: session.currentProviderId,
      onConnect: subscribeAll,
      onStateChange: (next) => { state.value = next },
    })
  }

  onBeforeUnmount(() => {
    left = true
    void channel?.close()
    channel = null
  })

  return { state, open }
}
