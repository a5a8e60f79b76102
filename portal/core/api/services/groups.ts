import type { CallFunction } from '../client'
import type { QueryMap } from '../query'

type Body = Record<string, unknown> | unknown[]
type Id = string | number

const enc = (id: Id) => encodeURIComponent(String(id))

/** Every upload is a multipart body with the one part `file`. */
export function fileForm(file: Blob, fileName?: string) {
  const form = new FormData()
  if (fileName) form.append('file', file, fileName)
  else form.append('file', file)
  return form
}

export function appointmentService(call: CallFunction) {
  return {
    getAppointments: <T = unknown>(query: QueryMap = {}) => call<T>('GET', '/api/v1/appointments', query),
    getAppointmentDetails: <T = unknown>(id: Id) => call<T>('GET', `/api/v1/appointments/${enc(id)}`),
    getReceipt: <T = unknown>(id: Id) => call<T>('GET', `/api/v1/appointments/${enc(id)}/receipt`),
    createManualAppointment: <T = unknown>(body: Body) => call<T>('POST', '/api/v1/appointments', body),
    confirmAppointment: <T = unknown>(id: Id, confirmedAt: string) =>
      call<T>('PATCH', `/api/v1/appointments/${enc(id)}/confirm`, { confirmedAt }),
    declineAppointment: <T = unknown>(id: Id, reason: string) =>
      call<T>('PATCH', `/api/v1/appointments/${enc(id)}/decline`, { reason }),
    markNoShow: <T = unknown>(id: Id) => call<T>('PATCH', `/api/v1/appointments/${enc(id)}/no-show`),
    assignStaff: <T = unknown>(id: Id, staffUserId: string | null) =>
      call<T>('PATCH', `/api/v1/appointments/${enc(id)}/assign-staff`, { staffUserId }),
    completeAppointment: <T = unknown>(id: Id, body?: Body) =>
      call<T>('PATCH', `/api/v1/appointments/${enc(id)}/complete`, body),
    cancelAppointment: <T = unknown>(id: Id, reason: string) =>
      call<T>('PATCH', `/api/v1/appointments/${enc(id)}/cancel`, { reason }),
    updateAppointment: <T = unknown>(id: Id, body: Body) => call<T>('PATCH', `/api/v1/appointments/${enc(id)}`, body),
  }
}

export function reminderService(call: CallFunction) {
  return {
    getReminders: <T = unknown>(query: QueryMap = {}) => call<T>('GET', '/api/v1/reminders', query),
    getSummary: <T = unknown>() => call<T>('GET', '/api/v1/reminders/summary'),
    getSuggestions: <T = unknown>(query: QueryMap = {}) => call<T>('GET', '/api/v1/reminders/suggestions', query),
    getReminderById: <T = unknown>(id: Id) => call<T>('GET', `/api/v1/reminders/${enc(id)}`),
    createReminder: <T = unknown>(body: Body) => call<T>('POST', '/api/v1/reminders', body),
    sendNotification: <T = unknown>(id: Id) => call<T>('POST', `/api/v1/reminders/${enc(id)}/send`),
    updateReminder: <T = unknown>(id: Id, body: Body) => call<T>('PATCH', `/api/v1/reminders/${enc(id)}`, body),
    cancelReminder: <T = unknown>(id: Id) => call<T>('PATCH', `/api/v1/reminders/${enc(id)}/cancel`),
  }
}

export function providerService(call: CallFunction) {
  return {
    getProviderProfile: <T = unknown>() => call<T>('GET', '/api/v1/provider'),
    updateProviderProfile: <T = unknown>(body: Body) => call<T>('PATCH', '/api/v1/provider', body),
    updateProviderWorkingHours: <T = unknown>(days: unknown[]) => call<T>('PUT', '/api/v1/provider/working-hours', days),
    uploadProviderLogo: <T = unknown>(file: Blob, fileName?: string) =>
      call<T>('POST', '/api/v1/provider/logo', fileForm(file, fileName)),

    getProviderCustomers: <T = unknown>(query: QueryMap = {}) => call<T>('GET', '/api/v1/provider/customers', query),
    getProviderCustomerById: <T = unknown>(id: Id) => call<T>('GET', `/api/v1/provider/customers/${enc(id)}`),
    updateProviderCustomerNote: <T = unknown>(id: Id, note: string) =>
      call<T>('PATCH', `/api/v1/provider/customers/${enc(id)}`, { note }),
    createUnclaimedCustomer: <T = unknown>(body: Body) => call<T>('POST', '/api/v1/provider/customers', body),
    /** A walk-in customer's fullName, phone, email. */
    updateProviderCustomer: <T = unknown>(id: Id, body: Body) => call<T>('PATCH', `/api/v1/provider/customers/${enc(id)}`, body),
    /** Any fact of a walk-in customer's pet; only weightKg, allergies and healthStatus of a claimed one. */
    updateProviderPet: <T = unknown>(customerId: Id, petId: Id, body: Body) =>
      call<T>('PATCH', `/api/v1/provider/customers/${enc(customerId)}/pets/${enc(petId)}`, body),
    addPetToUnclaimedCustomer: <T = unknown>(customerId: Id, body: Body) =>
      call<T>('POST', `/api/v1/provider/customers/${enc(customerId)}/pets`, body),
    issueClaimToken: <T = unknown>(customerId: Id) =>
      call<T>('POST', `/api/v1/provider/customers/${enc(customerId)}/claim-token`),
    getPetMedicalRecordHistory: <T = unknown>(petId: Id, query: QueryMap = { page: 0, size: 10 }) =>
      call<T>('GET', `/api/v1/provider/pets/${enc(petId)}/medical-record-history`, query),
    getPetServiceHistory: <T = unknown>(petId: Id, query: QueryMap = { page: 0, size: 10 }) =>
      call<T>('GET', `/api/v1/provider/pets/${enc(petId)}/service-history`, query),
    getAllProviderPets: <T = unknown>(query: QueryMap = {}) => call<T>('GET', '/api/v1/provider/pets', query),

    getProviderMedicalRecords: <T = unknown>(query: QueryMap = {}) =>
      call<T>('GET', '/api/v1/provider/medical-records', query),
    getProviderMedicalRecordById: <T = unknown>(id: Id) => call<T>('GET', `/api/v1/provider/medical-records/${enc(id)}`),
    getPetMedicalRecords: <T = unknown>(petId: Id) => call<T>('GET', `/api/v1/provider/pets/${enc(petId)}/medical-records`),
    createProviderMedicalRecord: <T = unknown>(body: Body) => call<T>('POST', '/api/v1/provider/medical-records', body),
    updateProviderMedicalRecord: <T = unknown>(visitId: Id, body: Body) =>
      call<T>('PATCH', `/api/v1/provider/medical-records/${enc(visitId)}`, body),
    uploadMedicalRecordAttachment: <T = unknown>(id: Id, file: Blob, fileName?: string) =>
      call<T>('POST', `/api/v1/provider/medical-records/${enc(id)}/attachments`, fileForm(file, fileName)),
    deleteMedicalRecordAttachment: <T = unknown>(visitId: Id, attachmentId: Id) =>
      call<T>('DELETE', `/api/v1/provider/medical-records/${enc(visitId)}/attachments/${enc(attachmentId)}`),

    getProviderServices: <T = unknown>() => call<T>('GET', '/api/v1/provider/services'),
    upsertProviderService: <T = unknown>(body: Body) => call<T>('PUT', '/api/v1/provider/services', body),
    setProviderServiceStatus: <T = unknown>(id: Id, isActive: boolean) =>
      call<T>('PATCH', `/api/v1/provider/services/${enc(id)}/status`, { isActive }),
    deleteProviderService: <T = unknown>(id: Id) => call<T>('DELETE', `/api/v1/provider/services/${enc(id)}`),
    createCustomProviderService: <T = unknown>(body: Body) => call<T>('POST', '/api/v1/provider/services/custom', body),
    updateCustomProviderService: <T = unknown>(serviceId: Id, body: Body) =>
      call<T>('PUT', `/api/v1/provider/services/custom/${enc(serviceId)}`, body),

    getProviderReviews: <T = unknown>() => call<T>('GET', '/api/v1/provider/reviews'),
    getProviderReportSummary: <T = unknown>(query: QueryMap = {}) =>
      call<T>('GET', '/api/v1/provider/reports/summary', query),
    getProviderCommissionSummary: <T = unknown>(query: QueryMap = {}) =>
      call<T>('GET', '/api/v1/provider/reports/commission-summary', query),
  }
}

export function chatService(call: CallFunction) {
  return {
    getConversations: <T = unknown>(query: QueryMap = {}) => call<T>('GET', '/api/v1/chat/conversations', query),
    getMessages: <T = unknown>(customerId: Id, query: QueryMap = {}) =>
      call<T>('GET', `/api/v1/chat/conversations/${enc(customerId)}/messages`, query),
    sendMessage: <T = unknown>(customerId: Id, content: string) =>
      call<T>('POST', `/api/v1/chat/conversations/${enc(customerId)}/messages`, { content }),
  }
}

export function deviceTokenService(call: CallFunction) {
  return {
    register: (token: string, platform = 'WEB') => call<unknown>('POST', '/api/v1/device-tokens', { token, platform }),
    unregister: (token: string) => call<unknown>('POST', '/api/v1/device-tokens/unregister', { token }),
  }
}

export function notificationService(call: CallFunction) {
  return {
    list: <T = unknown>(unreadOnly = false) => call<T>('GET', '/api/v1/notifications', { unreadOnly }),
    unreadCount: async () => {
      const answer = await call<{ count?: number } | undefined>('GET', '/api/v1/notifications/unread-count')
      return typeof answer?.count === 'number' ? answer.count : 0
    },
    markRead: (id: Id) => call<unknown>('PATCH', `/api/v1/notifications/${enc(id)}/read`),
    markAllRead: () => call<unknown>('PATCH', '/api/v1/notifications/read-all'),
  }
}

export function careGuideService(call: CallFunction) {
  return {
    list: <T = unknown>(query: QueryMap = {}) => call<T>('GET', '/api/v1/care-guides', query),
    get: <T = unknown>(id: Id) => call<T>('GET', `/api/v1/care-guides/${enc(id)}`),
    create: <T = unknown>(body: Body) => call<T>('POST', '/api/v1/care-guides', body),
    update: <T = unknown>(id: Id, body: Body) => call<T>('PUT', `/api/v1/care-guides/${enc(id)}`, body),
    generate: <T = unknown>(body: Body) => call<T>('POST', '/api/v1/care-guides/generate', body),
    generateDaily: <T = unknown>() => call<T>('POST', '/api/v1/care-guides/generate-daily'),
    uploadCover: <T = unknown>(file: Blob, fileName?: string) =>
      call<T>('POST', '/api/v1/care-guides/upload-cover', fileForm(file, fileName)),
    setPublished: <T = unknown>(id: Id, published: boolean) =>
      call<T>('PATCH', `/api/v1/care-guides/${enc(id)}/publish`, { published }),
    remove: <T = unknown>(id: Id) => call<T>('DELETE', `/api/v1/care-guides/${enc(id)}`),
  }
}

export function inventoryService(call: CallFunction) {
  return {
    getItems: <T = unknown>(query: QueryMap = {}) => call<T>('GET', '/api/v1/inventory/items', query),
    createItem: <T = unknown>(body: Body) => call<T>('POST', '/api/v1/inventory/items', body),
    updateItem: <T = unknown>(id: Id, body: Body) => call<T>('PATCH', `/api/v1/inventory/items/${enc(id)}`, body),
    deactivateItem: <T = unknown>(id: Id) => call<T>('DELETE', `/api/v1/inventory/items/${enc(id)}`),
    receiveBatch: <T = unknown>(id: Id, body: Body) => call<T>('POST', `/api/v1/inventory/items/${enc(id)}/batches`, body),
    getBatches: <T = unknown>(id: Id) => call<T>('GET', `/api/v1/inventory/items/${enc(id)}/batches`),
    adjustStock: <T = unknown>(id: Id, body: Body) =>
      call<T>('POST', `/api/v1/inventory/items/${enc(id)}/adjustments`, body),
    getSuppliers: <T = unknown>() => call<T>('GET', '/api/v1/inventory/suppliers'),
    getUsagesForAppointment: <T = unknown>(appointmentId: Id) =>
      call<T>('GET', '/api/v1/inventory/usages', { appointmentId: String(appointmentId) }),
  }
}

export function staffService(call: CallFunction) {
  return {
    listStaff: <T = unknown>() => call<T>('GET', '/api/v1/provider/staff'),
    listInvites: <T = unknown>() => call<T>('GET', '/api/v1/provider/staff/invites'),
    inviteStaff: <T = unknown>(email: string, staffRole: string) =>
      call<T>('POST', '/api/v1/provider/staff/invite', { email, staffRole }),
    revokeInvite: <T = unknown>(id: Id) => call<T>('DELETE', `/api/v1/provider/staff/invites/${enc(id)}`),
    updateStaffRole: <T = unknown>(staffId: Id, staffRole: string) =>
      call<T>('PATCH', `/api/v1/provider/staff/${enc(staffId)}/role`, { staffRole }),
    removeStaff: <T = unknown>(staffId: Id) => call<T>('DELETE', `/api/v1/provider/staff/${enc(staffId)}`),
  }
}
