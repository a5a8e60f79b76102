import type { QueryOf, Schemas } from './common'

export type ReminderType = Schemas['ReminderType']
export type ReminderStatus = Schemas['ReminderStatus']
export type ReminderChannel = Schemas['ReminderChannel']
export type ReminderSendLog = Schemas['ReminderSendLog']
export type Reminder = Schemas['Reminder']
export type ReminderQuery = QueryOf<'/api/v1/reminders'>
export type ReminderBreakdown = Schemas['ReminderBreakdown']
/** Deltas are signed changes against the previous week, in percent. */
export type ReminderSummary = Schemas['ReminderSummary']
/** Identified by its pet and type together. */
export type ReminderSuggestion = Schemas['ReminderSuggestion']
export type NewReminder = Schemas['NewReminder']
export type ReminderUpdate = Schemas['ReminderUpdate']
