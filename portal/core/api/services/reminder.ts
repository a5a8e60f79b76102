import type { CallFunction } from '../client'
import type { Id, Page } from '../types/common'
import type {
  NewReminder, Reminder, ReminderQuery, ReminderSuggestion, ReminderSummary, ReminderUpdate,
} from '../types/reminder'
import { enc } from './request'

export function reminderService(call: CallFunction) {
  return {
    getReminders: (query: ReminderQuery = {}) => call<Page<Reminder>>('GET', '/api/v1/reminders', query),
    getSummary: () => call<ReminderSummary>('GET', '/api/v1/reminders/summary'),
    getSuggestions: () => call<ReminderSuggestion[]>('GET', '/api/v1/reminders/suggestions'),
    getReminderById: (id: Id) => call<Reminder>('GET', `/api/v1/reminders/${enc(id)}`),
    createReminder: (body: NewReminder) => call<void>('POST', '/api/v1/reminders', body),
    sendNotification: (id: Id) => call<Reminder>('POST', `/api/v1/reminders/${enc(id)}/send`),
    updateReminder: (id: Id, body: ReminderUpdate) => call<Reminder>('PATCH', `/api/v1/reminders/${enc(id)}`, body),
    cancelReminder: (id: Id) => call<void>('PATCH', `/api/v1/reminders/${enc(id)}/cancel`),
  }
}
