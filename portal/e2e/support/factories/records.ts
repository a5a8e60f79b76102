import type { ApiSession } from './api'

export interface RecordInput {
  title: string
  visitDate: string
  type?: string
  subjective?: string
  objective?: string
  assessment?: string
  plan?: string
  appointmentId?: string
  /** Appends the examination to this record as a new visit. */
  linkToRecordId?: string
  medications?: { name: string; dosage?: string; timesOfDay?: string[]; durationDays?: number; unitPrice?: number; quantity?: number }[]
  supplies?: { itemName: string; category?: string; note?: string }[]
}

export interface CreatedVisit { id: string; recordId: string }

/** An examination of a pet written by the session's clinic: a new record, or a visit appended to one. */
export async function addMedicalRecord(api: ApiSession, petId: string, record: RecordInput): Promise<CreatedVisit> {
  const { appointmentId, linkToRecordId, type, ...rest } = record
  return api.request<CreatedVisit>('POST', '/api/v1/provider/medical-records', {
    petId,
    appointmentId: appointmentId ?? null,
    ...(linkToRecordId ? { linkToRecordId, type: type ?? '' } : { type: type ?? 'CHECKUP' }),
    ...rest,
  })
}

/**
 * An appointment of the pet that took place: booked by the desk at `at` (a future time within
 * the clinic's hours, as booking requires) and completed at once.
 */
export async function completedAppointment(
  api: ApiSession, party: { customerId: string; petId: string }, providerServiceId: string, at: Date,
): Promise<{ id: string; confirmedAt: string }> {
  const booked = await api.request<{ id: string }>('POST', '/api/v1/appointments', {
    customerId: party.customerId, petId: party.petId, serviceIds: [providerServiceId],
    requestedAt: at.toISOString(), confirmedAt: at.toISOString(), providerNote: '',
  })
  return api.request('PATCH', `/api/v1/appointments/${booked.id}/complete`)
}
