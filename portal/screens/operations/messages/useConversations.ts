import { computed, ref, watch } from 'vue'
import { useApi } from '@/core/api'
import type { ChatMessage } from '@/core/api/types'
import { useCustomerSearch } from '@/core/customers/useCustomerSearch'
import { useLoad } from '@/core/loading/useLoad'
import type { Subscription } from '@/core/realtime/RealtimeChannel'
import type { LiveTopics } from '@/core/realtime/sharedChannels'
import { useRealtimeChannel } from '@/core/realtime/useRealtimeChannel'
import { SnackbarService } from '@/core/services/snackbar'
import {
  asChatMessage, countsAsUnread, filterConversations, mergeConversations, onlineIds, presencePlan, withMessage, withPresence,
} from './conversationList'
import { useConversation } from './useConversation'

/**
 * The messages screen's data: the conversations, the customers who could start one, who is
 * online, and the open conversation, all kept current by the live channel.
 */
export function useConversations() {
  const api = useApi()

  const list = useLoad(() => api.chat.getConversations())
  const conversations = computed(() => list.data.value ?? [])
  watch(list.error, (error) => { if (error) SnackbarService.error('Không tải được danh sách hội thoại') })

  const search = ref('')
  // Customers without a conversation come from the service's search, a page at a time: a clinic
  // may have a hundred thousand, and any of them can be found by typing.
  const found = useCustomerSearch()
  watch(search, (text) => found.search(text))
  const others = computed(() => (found.loading.value || found.failed.value ? [] : found.customers.value))
  const listed = computed(() => mergeConversations(conversations.value, others.value))
  const shown = computed(() => mergeConversations(filterConversations(conversations.value, search.value), others.value))

  function setUnread(customerId: string, count: number) {
    if (!list.data.value) return
    list.data.value = list.data.value.map((c) => (c.customerId === customerId ? { ...c, unreadCount: count } : c))
  }

  const conversation = useConversation({
    read: (id) => setUnread(id, 0),
    sent: (message) => noteMessage(message, false),
  })

  /**
   * A first message to a customer listed without a conversation (found by the search, or open)
   * turns that entry into a conversation here; only an unknown customer needs the list again.
   */
  function noteMessage(message: ChatMessage, unread: boolean) {
    const id = message.customerId
    const known = conversations.value.some((c) => c.customerId === id)
    const open = conversation.open.value
    const entry = known ? undefined : listed.value.find((c) => c.customerId === id) ?? (open?.customerId === id ? open : undefined)
    const updated = withMessage(entry ? [...conversations.value, entry] : conversations.value, message, unread, new Date())
    if (updated) list.data.value = updated
    else void list.reload()
  }

  const online = ref(new Set<string>())
  let live: LiveTopics | null = null
  // Presence topics of the current connection only, by customer id.
  const presence = new Map<string, Subscription>()

  function syncPresence() {
    if (!live?.connected) return
    const plan = presencePlan(presence.keys(), listed.value)
    for (const id of plan.drop) {
      presence.get(id)?.unsubscribe()
      presence.delete(id)
    }
    for (const id of plan.add) {
      const subscription = live.subscribe(`/topic/presence.${id}`, (body) => { online.value = withPresence(online.value, body) })
      if (subscription) presence.set(id, subscription)
    }
  }
  // A fresh list brings who the service knows to be online; presence bodies change it afterwards.
  watch(list.loading, (loading) => {
    if (loading || list.error.value) return
    online.value = onlineIds(conversations.value)
    syncPresence()
  })
  watch(others, syncPresence)

  function onLiveMessage(body: string) {
    const message = asChatMessage(body)
    if (!message) return
    conversation.receive(message)
    noteMessage(message, countsAsUnread(message, conversation.openId.value))
  }

  const channel = useRealtimeChannel((connection) => {
    live = connection
    presence.clear()
    connection.subscribe(`/topic/chat-provider.${connection.providerId}`, onLiveMessage)
    syncPresence()
  })
  // The list first: read afterwards, the open thread's count is not brought back by a late list.
  channel.onReconnect(async () => {
    await list.reload()
    if (conversation.openId.value) void conversation.thread.reload()
  })

  /** Settles once the first list is in (or failed), with the live channel open. */
  async function start() {
    found.search('')
    await list.reload()
    channel.open()
  }

  return { list, conversations, search, found, listed, shown, online, conversation, channel, start }
}
