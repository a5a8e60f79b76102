import type { Appointment, BookedService } from '@/core/api/types'
import type { BadgeVariant } from '@/controls/AppBadge.vue'

export interface StatusLook {
  label: string
  variant: BadgeVariant
  /** The calendar's tint. */
  colour: string
}

const slate = '#64748B'

const looks: Record<string, StatusLook> = {
  PENDING: { label: 'Chờ xác nhận', variant: 'warning', colour: '#F59E0B' },
  CONFIRMED: { label: 'Đã xác nhận', variant: 'success', colour: '#0F9F8F' },
  COMPLETED: { label: 'Hoàn thành', variant: 'primary', colour: '#16A34A' },
  CANCELLED: { label: 'Đã huỷ', variant: 'danger', colour: '#EF4444' },
  DECLINED: { label: 'Bị từ chối', variant: 'danger', colour: '#EF4444' },
  NO_SHOW: { label: 'Không đến', variant: 'secondary', colour: slate },
}

/** A status the portal does not know yet is still shown, as it came. */
export function statusLook(status: unknown): StatusLook {
  return looks[String(status ?? '')] ?? { label: String(status ?? ''), variant: 'secondary', colour: slate }
}

export function appointmentStatusBadge(status: unknown): { label: string; variant: BadgeVariant } {
  const { label, variant } = statusLook(status)
  return { label, variant }
}

/** The confirmed time once there is one; the requested time until then. */
export function appointmentTime(appointment: Pick<Appointment, 'confirmedAt' | 'requestedAt'>): Date {
  return new Date(appointment.confirmedAt || appointment.requestedAt)
}

/** Older bookings carry one `service` instead of the `services` list. */
export function bookedServices(appointment: Pick<Appointment, 'services' | 'service'>): BookedService[] {
  if (appointment.services && appointment.services.length > 0) return appointment.services
  return appointment.service ? [appointment.service] : []
}

export function servicesText(appointment: Pick<Appointment, 'services' | 'service'>): string {
  const names = bookedServices(appointment).map((service) => service.name)
  return names.length > 0 ? names.join(', ') : 'Khám tổng quát'
}

/** How the status messages name the pet: "cho bé Mực", or "cho bé thú cưng" without a name. */
export function petCalled(appointment: Pick<Appointment, 'pet'>): string {
  return appointment.pet?.name || 'thú cưng'
}

function pad2(n: number): string {
  return String(n).padStart(2, '0')
}

export function clockText(date: Date): string {
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`
}
