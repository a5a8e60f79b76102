import { defineStore } from 'pinia'
import { ref } from 'vue'
import { useApi } from '@/core/api'

export type ActivityKind = 'chat' | 'booking'

/**
 * What changed in the clinic while the frame is up — heard on the frame's live channel, found
 * after the channel came back from a gap, or done on this screen (a thread read) — for the
 * figures every screen shows: the bell, the menu's unread conversations and the dashboard's
 * unread messages. The counters only move; whoever shows such a figure loads it again.
 */
export const useClinicActivity = defineStore('clinicActivity', () => {
  /** Moves with every change. */
  const changes = ref(0)
  /** Moves with every change to conversations. */
  const chatChanges = ref(0)
  const unreadConversations = ref(0)
  let request = 0

  // Like the bell, the menu never speaks of its failures: the figure keeps its value.
  async function countUnread() {
    const mine = ++request
    try {
      const conversations = await useApi().chat.getConversations()
      if (mine === request) unreadConversations.value = conversations.filter((c) => (c.unreadCount ?? 0) > 0).length
    } catch (error) {
      console.warn('Unread conversations not counted:', error)
    }
  }

  function changed(kind: ActivityKind) {
    changes.value += 1
    if (kind !== 'chat') return
    chatChanges.value += 1
    void countUnread()
  }

  return { changes, chatChanges, unreadConversations, changed, countUnread }
})
