import { unique, type ApiSession } from './api'

export interface CreatedService { serviceId: string; providerServiceId: string; name: string; price: number; isActive: boolean }

/** A service of the clinic's own, switched on, with a fixed price. */
export async function createService(
  owner: ApiSession,
  options: { name?: string; price?: number; durationMinutes?: number } = {},
): Promise<CreatedService> {
  const name = options.name ?? unique('Dịch vụ kiểm thử ')
  await owner.request('POST', '/api/v1/provider/services/custom', {
    name, description: '', category: 'GROOMING', price: options.price ?? 80_000, priceType: 'FIXED',
    durationMinutes: options.durationMinutes ?? 30, commissionRate: 0, isActive: true,
  })
  const services = await owner.request<CreatedService[]>('GET', '/api/v1/provider/services')
  const created = services.find((s) => s.name === name)
  if (!created) throw new Error(`the new service ${name} is not in the clinic's list`)
  return created
}

export interface WorkingDay {
  dayOfWeek: number
  isClosed: boolean
  openTime: string | null
  closeTime: string | null
  lunchStart: string | null
  lunchEnd: string | null
}

/** A known week to start from: Monday to Saturday 08:00–17:00 with lunch 12:00–13:00, Sunday closed. */
export const plainWeek: WorkingDay[] = [1, 2, 3, 4, 5, 6, 7].map((dayOfWeek) => dayOfWeek === 7
  ? { dayOfWeek, isClosed: true, openTime: null, closeTime: null, lunchStart: null, lunchEnd: null }
  : { dayOfWeek, isClosed: false, openTime: '08:00', closeTime: '17:00', lunchStart: '12:00', lunchEnd: '13:00' })

/** The clinic has one week of hours; a scenario that edits them sets the week it starts from. */
export async function setWorkingHours(owner: ApiSession, week: WorkingDay[] = plainWeek): Promise<void> {
  await owner.request('PUT', '/api/v1/provider/working-hours', week)
}
