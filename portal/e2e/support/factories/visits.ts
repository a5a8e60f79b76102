import { portalUrl } from '../browser'
import type { ApiSession } from './api'
import type { WorkingDay } from './clinic'

/** Open around the clock every day, so a visit can be booked for this very minute whenever a scenario runs. */
export const allDayWeek: WorkingDay[] = [1, 2, 3, 4, 5, 6, 7].map((dayOfWeek) => (
  { dayOfWeek, isClosed: false, openTime: '00:00', closeTime: '23:59', lunchStart: null, lunchEnd: null }))

export interface VisitInput {
  customerId: string
  petId: string
  providerServiceId: string
  /** When the pet was seen; now unless given (the clinic must be open then). */
  at?: Date
  /** Stock the visit used, taken when it is completed. */
  items?: { inventoryItemId: string; quantity: number }[]
  /** The staff member who earns the commission. */
  staffUserId?: string
}

/** A visit booked by the front desk, assigned and completed (paid), as the owner's app would later see it. */
export async function completedVisit(session: ApiSession, input: VisitInput): Promise<{ id: string; status: string }> {
  const at = (input.at ?? new Date()).toISOString()
  const booked = await session.request<{ id: string }>('POST', '/api/v1/appointments', {
    customerId: input.customerId, petId: input.petId, serviceIds: [input.providerServiceId],
    requestedAt: at, confirmedAt: at, providerNote: '',
  })
  if (input.staffUserId) {
    await session.request('PATCH', `/api/v1/appointments/${booked.id}/assign-staff`, { staffUserId: input.staffUserId })
  }
  return session.request('PATCH', `/api/v1/appointments/${booked.id}/complete`, { items: input.items ?? [] })
}

/** An owner's rating of a visit, sent through the development stand-in of the owners' app. */
export async function ownerReview(appointmentId: string, rating: number, comment?: string): Promise<void> {
  const response = await fetch(`${portalUrl}/dev/owner/reviews`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ appointmentId, rating, ...(comment === undefined ? {} : { comment }) }),
    signal: AbortSignal.timeout(10_000),
  })
  if (response.status !== 201) throw new Error(`the review was refused: ${response.status} ${await response.text()}`)
}
