import type { Id, PageQuery, Timestamp } from './common'

export type AppointmentStatus = 'PENDING' | 'CONFIRMED' | 'COMPLETED' | 'CANCELLED' | 'DECLINED' | 'NO_SHOW'

/** A booked service; `id` is the clinic's configuration (a `Service`'s `providerServiceId`). */
export interface BookedService {
  id: Id
  name: string
  price?: number | null
  category?: string | null
}

export interface AppointmentAttachment {
  id: Id
  fileUrl: string
  /** `image` for pictures; anything else is a document. */
  fileType?: string | null
}

export interface Appointment {
  id: Id
  status: AppointmentStatus | string
  requestedAt: Timestamp
  /** The appointment's time everywhere is `confirmedAt`, else `requestedAt`. */
  confirmedAt?: Timestamp | null
  pet?: { id: Id; name: string; species?: string | null; avatarUrl?: string | null } | null
  customer?: { id: Id; fullName: string; phone?: string | null; email?: string | null; noShowCount?: number } | null
  services?: BookedService[] | null
  /** Read only when `services` is empty. */
  service?: BookedService | null
  customerNote?: string | null
  providerNote?: string | null
  /** Surcharge (positive) or discount (negative) in đồng. */
  priceAdjustmentAmount?: number | null
  priceAdjustmentReason?: string | null
  assignedStaffId?: Id | null
  recordRequested?: boolean
  medicalRecordId?: Id | null
  attachments?: AppointmentAttachment[] | null
  /** `RED`, `YELLOW`, anything else low. */
  aiRiskLevel?: string | null
  aiSummary?: string | null
  commitmentAccepted?: boolean
  commitmentAcceptedAt?: Timestamp | null
}

export interface AppointmentQuery extends PageQuery {
  dateFrom?: Timestamp
  dateTo?: Timestamp
  status?: AppointmentStatus | string
  customerId?: Id
  petId?: Id
  search?: string
  medicalRecordId?: Id
}

/** A line of the clinic's service ranking: bookings of the name and their share of all counted, in %. */
export interface RankedService {
  name: string
  category: string
  count: number
  share: number
}

export interface ServiceRanking {
  items: RankedService[]
}

export interface NewAppointment {
  customerId: Id
  petId: Id
  /** `providerServiceId`s. */
  serviceIds: Id[]
  requestedAt: Timestamp
  confirmedAt: Timestamp
  providerNote: string
}

export interface AppointmentUpdate {
  status: AppointmentStatus | string
  serviceIds: Id[]
  requestedAt: Timestamp
  confirmedAt: Timestamp
  providerNote: string
  /** Present only when the change needs a reason. */
  reason?: string
  /** Present only when the adjustment changed. */
  priceAdjustmentAmount?: number
}

/** Supplies used, deducted from stock by the service. */
export interface AppointmentCompletion {
  items: { inventoryItemId: Id; quantity: number }[]
}

export interface ReceiptLine {
  name?: string | null
  price: number
}

export interface Receipt {
  appointmentId: Id
  visitDate: Timestamp
  clinicName?: string | null
  clinicAddress?: string | null
  clinicPhone?: string | null
  clinicLogoUrl?: string | null
  customerName?: string | null
  customerPhone?: string | null
  petName?: string | null
  petSpecies?: string | null
  items: ReceiptLine[]
  /** In đồng, as the service computed it. */
  total: number
}
