import type { Id, PageQuery, Timestamp } from './common'

export type RecordType =
  | 'CHECKUP' | 'VACCINE' | 'GROOMING' | 'BOARDING' | 'LAB_TEST' | 'HOME_VISIT' | 'DEWORM' | 'PRESCRIPTION' | 'OTHER'

export type SupplyCategory = 'FOOD' | 'MEDICINE' | 'GROOMING' | 'LITTER' | 'OTHER'

export interface RecordAttachment {
  id: Id
  fileUrl: string
}

export interface MedicationLine {
  id?: Id
  name: string
  dosage?: string | null
  /** "HH:mm" texts. */
  timesOfDay?: string[]
  /** Sent as written; answered as counted from `startDate` to `endDate` (null without both). */
  durationDays?: number | null
  startDate?: Timestamp | null
  endDate?: Timestamp | null
  instructions?: string | null
  /** Null means free of charge. */
  unitPrice?: number | null
  quantity?: number | null
}

export interface SupplyLine {
  id?: Id
  /** The stock item the line was picked from, when it was. */
  itemId?: Id | null
  itemName: string
  category?: SupplyCategory | string | null
  note?: string | null
  unitPrice?: number | null
  quantity?: number | null
}

interface SoapTexts {
  subjective?: string | null
  objective?: string | null
  assessment?: string | null
  plan?: string | null
  careInstructions?: string | null
}

export interface RecordVisit extends SoapTexts {
  id: Id
  visitDate?: Timestamp | null
  title?: string | null
  appointmentId?: Id | null
  medications?: MedicationLine[]
  supplies?: SupplyLine[]
  attachments?: RecordAttachment[]
}

/** List items carry the summary fields only; the record endpoint adds visits and attachments. */
export interface MedicalRecord extends SoapTexts {
  id: Id
  providerId?: Id
  providerName?: string | null
  petId?: Id
  petName?: string | null
  petSpecies?: string | null
  customerName?: string | null
  customerPhone?: string | null
  recordType?: RecordType | string | null
  title?: string | null
  visitDate?: Timestamp | null
  vetName?: string | null
  attachments?: RecordAttachment[]
  /** Oldest first. */
  visits?: RecordVisit[] | null
  linkedVisitCount?: number | null
}

export interface RecordQuery extends PageQuery {
  dateFrom?: Timestamp
  dateTo?: Timestamp
  customerId?: Id
  petId?: Id
}

interface RecordLines {
  medications?: MedicationLine[]
  supplies?: SupplyLine[]
}

export interface NewRecord extends SoapTexts, RecordLines {
  petId: Id
  appointmentId: Id | null
  /** The record the examination is appended to; absent for a new record. */
  linkToRecordId?: Id
  type?: RecordType | string
  title: string
  visitDate: Timestamp
  weightKg?: number
}

/** The answer of a create: the examination's visit, which receives the photos, and its record. */
export interface CreatedVisit extends RecordVisit {
  recordId: Id
}

export interface RecordVisitUpdate extends SoapTexts, RecordLines {
  title?: string
  visitDate?: Timestamp
  /** Present only when existing lines were changed or removed. */
  reason?: string
  appointmentId?: Id
}
