import type { CallFunction } from '../../client'
import type { Id, Page } from '../../types/common'
import type { CreatedVisit, MedicalRecord, NewRecord, RecordAttachment, RecordQuery, RecordVisit, RecordVisitUpdate } from '../../types/record'
import { enc, fileForm } from '../request'

/** Medical records; updates and photos address a visit's id. */
export function recordOperations(call: CallFunction) {
  const record = (id: Id) => `/api/v1/provider/medical-records/${enc(id)}`
  return {
    /** Summaries only. */
    getProviderMedicalRecords: (query: RecordQuery = {}) =>
      call<Page<MedicalRecord>>('GET', '/api/v1/provider/medical-records', query),
    /** With `visits` and `attachments`. */
    getProviderMedicalRecordById: (id: Id) => call<MedicalRecord>('GET', record(id)),
    getPetMedicalRecords: (petId: Id) => call<MedicalRecord[]>('GET', `/api/v1/provider/pets/${enc(petId)}/medical-records`),
    /** The examination's visit, of a new record or appended to one; its id receives the photos. */
    createProviderMedicalRecord: (body: NewRecord) =>
      call<CreatedVisit>('POST', '/api/v1/provider/medical-records', body),
    /** The visit as it now stands; the service keeps the earlier version. */
    updateProviderMedicalRecord: (visitId: Id, body: RecordVisitUpdate) => call<RecordVisit>('PATCH', record(visitId), body),
    uploadMedicalRecordAttachment: (visitId: Id, file: Blob, fileName?: string) =>
      call<RecordAttachment>('POST', `${record(visitId)}/attachments`, fileForm(file, fileName)),
    deleteMedicalRecordAttachment: (visitId: Id, attachmentId: Id) =>
      call<void>('DELETE', `${record(visitId)}/attachments/${enc(attachmentId)}`),
  }
}
