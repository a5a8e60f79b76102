import type { QueryOf, Schemas } from './common'

export type AppointmentStatus = Schemas['AppointmentStatus']
/** A booked service; `id` is the clinic's configuration (a `Service`'s `providerServiceId`). */
export type BookedService = Schemas['BookedService']
export type AppointmentAttachment = Schemas['AppointmentAttachment']
export type Appointment = Schemas['Appointment']
export type AppointmentQuery = QueryOf<'/api/v1/appointments'>
export type NewAppointment = Schemas['NewAppointment']
export type AppointmentUpdate = Schemas['AppointmentUpdate']
/** Supplies used, deducted from stock by the service. */
export type AppointmentCompletion = Schemas['AppointmentCompletion']
export type ReceiptLine = Schemas['ReceiptLine']
export type Receipt = Schemas['Receipt']
export type AppointmentChanged = Schemas['AppointmentChanged']
/** A line of the clinic's service ranking: bookings of the name and their share of all counted, in %. */
export type RankedService = Schemas['RankedService']
export type ServiceRanking = Schemas['ServiceRanking']
