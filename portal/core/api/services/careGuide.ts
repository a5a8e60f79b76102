import type { CallFunction } from '../client'
import type { Id } from '../types/common'
import type { CareGuide, CareGuideFields, CareGuideRequest, CoverUpload } from '../types/careGuide'
import { enc, fileForm } from './request'

export function careGuideService(call: CallFunction) {
  const path = (id: Id) => `/api/v1/care-guides/${enc(id)}`
  return {
    /** Without `content`. */
    list: () => call<CareGuide[]>('GET', '/api/v1/care-guides'),
    get: (id: Id) => call<CareGuide>('GET', path(id)),
    create: (body: CareGuideFields) => call<void>('POST', '/api/v1/care-guides', body),
    update: (id: Id, body: CareGuideFields) => call<void>('PUT', path(id), body),
    /** A new draft. */
    generate: (body: CareGuideRequest) => call<CareGuide>('POST', '/api/v1/care-guides/generate', body),
    /** A new guide, already published. */
    generateDaily: () => call<CareGuide>('POST', '/api/v1/care-guides/generate-daily'),
    uploadCover: (file: Blob, fileName?: string) =>
      call<CoverUpload>('POST', '/api/v1/care-guides/upload-cover', fileForm(file, fileName)),
    setPublished: (id: Id, published: boolean) => call<void>('PATCH', `${path(id)}/publish`, { published }),
    remove: (id: Id) => call<void>('DELETE', path(id)),
  }
}
