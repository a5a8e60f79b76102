import type { Page } from 'playwright-core'
import { portalUrl } from './browser'
import { apiSignIn } from './session'

/** A signed-in staff member's API access, over plain fetch. */
export interface StaffApi {
  baseUrl: string
  token: string
  refreshToken: string
  providerId: string
  call<T>(method: string, path: string, body?: unknown): Promise<T>
}

export async function staffApi(email: string, baseUrl = portalUrl): Promise<StaffApi> {
  const answer = await apiSignIn(email, baseUrl)
  const providerId = answer.user.providers?.[0]?.providerId
  if (!providerId) throw new Error(`${email} has no clinic`)
  return {
    baseUrl,
    token: answer.accessToken,
    refreshToken: answer.refreshToken,
    providerId,
    async call<T>(method: string, path: string, body?: unknown): Promise<T> {
      const response = await fetch(`${baseUrl}${path}`, {
        method,
        headers: { authorization: `Bearer ${answer.accessToken}`, 'x-provider-id': providerId, 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      })
      const text = await response.text()
      if (!response.ok) throw new Error(`${method} ${path} answered ${response.status}: ${text}`)
      return (text ? JSON.parse(text) : undefined) as T
    },
  }
}

export interface BookingParty {
  customerId: string
  customerName: string
  petId: string
  petName: string
}

let made = 0

/** A walk-in customer with one dog, both named after the scenario so its rows are easy to find. */
export async function customerWithPet(api: StaffApi, label: string): Promise<BookingParty> {
  made += 1
  const stamp = `${Date.now() % 1_000_000}${made}`
  const customer = await api.call<{ id: string; fullName: string }>('POST', '/api/v1/provider/customers', {
    fullName: `Khách ${label} ${stamp}`,
    phone: `09${stamp.padStart(8, '0').slice(-8)}`,
    email: `khach${stamp}@example.test`,
  })
  const petName = `Bé ${label} ${stamp}`
  const pet = await api.call<{ id: string }>('POST', `/api/v1/provider/customers/${customer.id}/pets`, {
    name: petName, species: 'DOG', gender: 'MALE', dob: '2022-01-01T00:00:00Z', weightKg: 8, sterilized: false,
  })
  return { customerId: customer.id, customerName: customer.fullName, petId: pet.id, petName }
}

/** The first configured, active service of the clinic. */
export async function bookableServiceId(api: StaffApi): Promise<string> {
  const services = await api.call<{ providerServiceId?: string | null; configured: boolean; isActive?: boolean | null }[]>('GET', '/api/v1/provider/services')
  const found = services.find((s) => s.configured && s.isActive && s.providerServiceId)
  if (!found?.providerServiceId) throw new Error('the clinic has no bookable service')
  return found.providerServiceId
}

/** A booking request as the owners' app makes it: PENDING, published live. */
export async function ownerBooking(api: StaffApi, party: BookingParty, serviceId: string, at: Date, note = ''): Promise<{ id: string }> {
  const response = await fetch(`${api.baseUrl}/dev/owner/appointments`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      customerId: party.customerId, providerId: api.providerId, petId: party.petId,
      serviceIds: [serviceId], appointmentTime: at.toISOString(), note,
    }),
  })
  if (response.status !== 201) throw new Error(`owner booking refused: ${response.status} ${await response.text()}`)
  return (await response.json()) as { id: string }
}

/** A booking reception enters itself, at a confirmed time. */
export async function staffBooking(api: StaffApi, party: BookingParty, serviceId: string, at: Date): Promise<{ id: string; status: string }> {
  return api.call('POST', '/api/v1/appointments', {
    customerId: party.customerId, petId: party.petId, serviceIds: [serviceId],
    requestedAt: at.toISOString(), confirmedAt: at.toISOString(), providerNote: '',
  })
}

const vietnamOffsetHours = 7

/**
 * The clinic's wall-clock in Vietnam (UTC+7 all year), `days` ahead of today there, moved on to
 * the next weekday `isoWeekday` (1 Monday … 7 Sunday) when one is given.
 */
export function clinicTime(days: number, hours: number, minutes: number, isoWeekday?: number): Date {
  const vietnamNow = new Date(Date.now() + vietnamOffsetHours * 3_600_000)
  const day = new Date(Date.UTC(vietnamNow.getUTCFullYear(), vietnamNow.getUTCMonth(), vietnamNow.getUTCDate() + days))
  if (isoWeekday !== undefined) {
    const weekday = day.getUTCDay() === 0 ? 7 : day.getUTCDay()
    day.setUTCDate(day.getUTCDate() + ((isoWeekday - weekday + 7) % 7))
  }
  return new Date(Date.UTC(day.getUTCFullYear(), day.getUTCMonth(), day.getUTCDate(), hours - vietnamOffsetHours, minutes))
}

/** "YYYY-MM-DD" of a moment on the clinic's calendar. */
export function clinicDay(at: Date): string {
  return new Date(at.getTime() + vietnamOffsetHours * 3_600_000).toISOString().slice(0, 10)
}

/** The list narrowed to one customer, as the filters keep it between visits. */
export async function showCustomerList(page: Page, party: BookingParty) {
  await page.evaluate((customerId) => {
    const now = new Date()
    const inAWeek = new Date(now.getTime() + 7 * 86_400_000)
    sessionStorage.setItem('filters:v2:appointments', JSON.stringify({
      currentPage: 1, pageSize: 10, filterStatus: '', filterCustomerId: customerId, filterPetId: '',
      filterDateRange: [{ __isDate: true, iso: now.toISOString() }, { __isDate: true, iso: inAWeek.toISOString() }],
    }))
  }, party.customerId)
  await page.goto(`${portalUrl}/appointments`)
  await page.locator('[data-realtime="connected"]').waitFor({ timeout: 10_000 })
}
