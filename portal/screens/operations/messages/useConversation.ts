import { computed, ref, watch } from 'vue'
import { useApi } from '@/core/api'
import type { Appointment, ChatMessage, Conversation, Reminder } from '@/core/api/types'
import { useClinicActivity } from '@/core/frame/clinicActivity'
import { useAction } from '@/core/loading/useAction'
import { useLoad } from '@/core/loading/useLoad'
import { SnackbarService } from '@/core/services/snackbar'
import { nextAppointment, withThreadMessage } from './conversationList'

export interface ConversationHooks {
  /** The service has marked the customer's messages read (reading the thread does so). */
  read(customerId: string): void
  /** A message staff wrote is stored. */
  sent(message: ChatMessage): void
}

/**
 * The open conversation: its thread, the customer beside it, their next booking, the cards its
 * messages point to, and sending. Staff may click through conversations faster than the service
 * answers: whatever belongs to a conversation opened earlier is dropped.
 */
export function useConversation(hooks: ConversationHooks) {
  const api = useApi()
  const activity = useClinicActivity()

  const open = ref<Conversation | null>(null)
  const openId = computed(() => open.value?.customerId ?? null)

  function shownId(): string {
    if (!openId.value) throw new Error('no conversation is open')
    return openId.value
  }

  /** Reading the thread marks it read on the service, and the reader's notifications of it. */
  const thread = useLoad(async () => {
    const id = shownId()
    const messages = await api.chat.getMessages(id)
    activity.changed('chat')
    if (id === openId.value) hooks.read(id)
    return messages
  })
  const detail = useLoad(() => api.provider.getProviderCustomerById(shownId()))
  const next = useLoad(async () => {
    const page = await api.appointment.getAppointments({ customerId: shownId(), dateFrom: new Date().toISOString(), size: 20 })
    return nextAppointment(page.items ?? [])
  })
  watch(thread.error, (error) => { if (error) SnackbarService.error('Không tải được tin nhắn') })

  const appointments = ref<Record<string, Appointment>>({})
  const reminders = ref<Record<string, Reminder>>({})

  // A card that cannot be read shows as its plain message.
  function fetchCards(messages: readonly ChatMessage[]) {
    for (const m of messages) {
      const refId = m.refId
      if (!refId) continue
      if (m.messageType === 'APPOINTMENT_CARD' && !appointments.value[refId]) {
        api.appointment.getAppointmentDetails(refId)
          .then((a) => { appointments.value = { ...appointments.value, [refId]: a } })
          .catch((error: unknown) => console.warn('Failed to load appointment card:', error))
      } else if (m.messageType === 'REMINDER_CARD' && !reminders.value[refId]) {
        api.reminder.getReminderById(refId)
          .then((r) => { reminders.value = { ...reminders.value, [refId]: r } })
          .catch((error: unknown) => console.warn('Failed to load reminder card:', error))
      }
    }
  }
  watch(thread.data, (messages) => fetchCards(messages ?? []))

  function show(conversation: Conversation) {
    open.value = conversation
    for (const load of [thread, detail, next]) {
      load.data.value = undefined
      void load.reload()
    }
  }

  function close() {
    open.value = null
  }

  /** A message seen as it arrives is read, on the service too: reading the thread marks it so. */
  function markSeen(id: string) {
    api.chat.getMessages(id)
      .then(() => activity.changed('chat'))
      .catch((error: unknown) => console.warn('Conversation not marked read:', error))
  }

  function append(message: ChatMessage) {
    if (message.customerId === openId.value) thread.data.value = withThreadMessage(thread.data.value ?? [], message)
  }

  /** A live message: into the thread when it belongs there. */
  function receive(message: ChatMessage) {
    if (message.customerId !== openId.value) return
    append(message)
    if (message.senderType === 'CUSTOMER') markSeen(message.customerId)
  }

  const send = useAction((text: string) => api.chat.sendMessage(shownId(), text), {
    failure: 'Gửi tin nhắn thất bại',
    done: (message) => {
      append(message)
      hooks.sent(message)
    },
  })

  return { open, openId, thread, detail, next, appointments, reminders, show, close, receive, send }
}
