import type { QueryOf, Schemas } from './common'

export type RecordType = Schemas['RecordType']
export type SupplyCategory = Schemas['SupplyCategory']
export type RecordAttachment = Schemas['RecordAttachment']
export type MedicationLine = Schemas['MedicationLine']
export type SupplyLine = Schemas['SupplyLine']
export type RecordVisit = Schemas['RecordVisit']
/** List items carry the summary fields only; the record endpoint adds visits and attachments. */
export type MedicalRecord = Schemas['MedicalRecord']
export type RecordQuery = QueryOf<'/api/v1/provider/medical-records'>
export type NewRecord = Schemas['NewRecord']
/** The answer of a create: the examination's visit, which receives the photos, and its record. */
export type CreatedVisit = Schemas['CreatedVisit']
export type RecordVisitUpdate = Schemas['RecordVisitUpdate']
