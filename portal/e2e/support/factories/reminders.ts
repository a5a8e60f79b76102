import type { ApiSession } from './api'

export interface CreatedReminder { id: string; title: string; status: string }
export interface ReminderInput { title?: string; type?: string; channels?: string[]; dueInDays?: number }

/** An active reminder of the clinic for one pet, due some days from now. */
export function createReminder(session: ApiSession, petId: string, input: ReminderInput = {}): Promise<CreatedReminder> {
  return session.request<CreatedReminder>('POST', '/api/v1/reminders', {
    petId,
    type: input.type ?? 'VACCINE',
    title: input.title ?? 'Tiêm vaccine nhắc lại',
    channels: input.channels ?? [],
    dueDate: new Date(Date.now() + (input.dueInDays ?? 3) * 86_400_000).toISOString(),
  })
}
