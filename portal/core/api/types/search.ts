import type { Schemas } from './common'

/** What the command box's one search found, at most five of each group. */
export type SearchResults = Schemas['SearchResults']
export type CustomerHit = Schemas['CustomerHit']
export type PetHit = Schemas['PetHit']
export type AppointmentHit = Schemas['AppointmentHit']
export type RecordHit = Schemas['RecordHit']
export type StockItemHit = Schemas['StockItemHit']
