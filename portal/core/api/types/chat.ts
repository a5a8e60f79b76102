import type { Schemas } from './common'

export type SenderType = Schemas['SenderType']
/** Keyed by its customer, which is also its key in the chat paths. */
export type Conversation = Schemas['Conversation']
export type ChatMessage = Schemas['ChatMessage']
/** A presence topic message. */
export type Presence = Schemas['Presence']
