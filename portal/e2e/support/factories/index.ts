/**
 * Each scenario brings its own data: it signs in as a demo account over the API, then creates
 * what it needs here and asserts on that, never on the demo clinic's seeded customers, staff or
 * services. A new kind of data (an appointment, an inventory item…) gets its own file beside these,
 * taking an `ApiSession` first and returning what the service answered.
 */
export { apiSession, signInAs, unique, uniquePhone, type ApiSession } from './api'
export { ownerBooks, staffBooks, weekdayMorning, type CreatedAppointment } from './appointments'
export { createCareGuide, type CreatedGuide, type GuideInput } from './careGuides'
export { claimCustomer, ownerAppOpen, ownerWrites, type OwnerMessage } from './chat'
export { createService, plainWeek, setWorkingHours, type CreatedService, type WorkingDay } from './clinic'
export { createStockItem, type BatchInput, type CreatedItem, type ItemInput } from './inventory'
export { createCustomer, type CreatedCustomer, type CreatedPet, type PetInput } from './customers'
export { addMedicalRecord, completedAppointment, type CreatedVisit, type RecordInput } from './records'
export { createReminder, type CreatedReminder, type ReminderInput } from './reminders'
export { addStaffMember, inviteStaff, type CreatedInvite, type StaffRole } from './staff'
export { allDayWeek, completedVisit, ownerReview, type VisitInput } from './visits'
