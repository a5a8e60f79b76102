import type { CallFunction } from '../client'
import type { Id, Page } from '../types/common'
import type {
  Appointment, AppointmentCompletion, AppointmentQuery, AppointmentUpdate, NewAppointment, Receipt, ServiceRanking,
} from '../types/appointment'
import { enc } from './request'

export function appointmentService(call: CallFunction) {
  const path = (id: Id, action = '') => `/api/v1/appointments/${enc(id)}${action}`
  return {
    getAppointments: (query: AppointmentQuery = {}) => call<Page<Appointment>>('GET', '/api/v1/appointments', query),
    /** The five services most booked in the first `size` appointments `getAppointments` gives for the dates. */
    getTopServices: (query: Pick<AppointmentQuery, 'dateFrom' | 'dateTo' | 'size'>) =>
      call<ServiceRanking>('GET', '/api/v1/appointments/top-services', query),
    getAppointmentDetails: (id: Id) => call<Appointment>('GET', path(id)),
    getReceipt: (id: Id) => call<Receipt>('GET', path(id, '/receipt')),
    createManualAppointment: (body: NewAppointment) => call<Appointment>('POST', '/api/v1/appointments', body),
    confirmAppointment: (id: Id, confirmedAt: string) => call<void>('PATCH', path(id, '/confirm'), { confirmedAt }),
    declineAppointment: (id: Id, reason: string) => call<void>('PATCH', path(id, '/decline'), { reason }),
    markNoShow: (id: Id) => call<void>('PATCH', path(id, '/no-show')),
    assignStaff: (id: Id, staffUserId: Id | null) => call<Appointment>('PATCH', path(id, '/assign-staff'), { staffUserId }),
    /** Without a body when no supplies were used. */
    completeAppointment: (id: Id, body?: AppointmentCompletion) => call<void>('PATCH', path(id, '/complete'), body),
    cancelAppointment: (id: Id, reason: string) => call<void>('PATCH', path(id, '/cancel'), { reason }),
    updateAppointment: (id: Id, body: AppointmentUpdate) => call<Appointment>('PATCH', path(id), body),
  }
}
