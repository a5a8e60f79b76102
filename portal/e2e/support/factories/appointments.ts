import { portalUrl } from '../browser'
import type { ApiSession } from './api'

export interface CreatedAppointment { id: string; status: string; requestedAt: string; confirmedAt?: string | null }

/** 10:00 in the clinic (Vietnam, UTC+7) on the first Monday–Friday at least `daysAhead` days away. */
export function weekdayMorning(daysAhead = 1): Date {
  const vietnam = new Date(Date.now() + 7 * 3_600_000)
  const day = new Date(Date.UTC(vietnam.getUTCFullYear(), vietnam.getUTCMonth(), vietnam.getUTCDate() + daysAhead))
  while (day.getUTCDay() === 0 || day.getUTCDay() === 6) day.setUTCDate(day.getUTCDate() + 1)
  return new Date(day.getTime() + (10 - 7) * 3_600_000)
}

/** A booking request as the owners' app sends it (through the development stand-in): PENDING. */
export async function ownerBooks(api: ApiSession, booking: { customerId: string; petId: string; serviceIds: string[]; at: Date; note?: string }): Promise<CreatedAppointment> {
  const response = await fetch(`${portalUrl}/dev/owner/appointments`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      providerId: api.providerId, customerId: booking.customerId, petId: booking.petId,
      serviceIds: booking.serviceIds, appointmentTime: booking.at.toISOString(), note: booking.note ?? '',
    }),
    signal: AbortSignal.timeout(10_000),
  })
  if (response.status !== 201) throw new Error(`owner booking refused: ${response.status} ${await response.text()}`)
  return (await response.json()) as CreatedAppointment
}

/** A booking the front desk enters itself, confirmed at its time. */
export async function staffBooks(api: ApiSession, booking: { customerId: string; petId: string; serviceIds: string[]; at: Date }): Promise<CreatedAppointment> {
  return api.request<CreatedAppointment>('POST', '/api/v1/appointments', {
    customerId: booking.customerId, petId: booking.petId, serviceIds: booking.serviceIds,
    requestedAt: booking.at.toISOString(), confirmedAt: booking.at.toISOString(), providerNote: '',
  })
}
