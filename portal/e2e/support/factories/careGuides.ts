import { unique, type ApiSession } from './api'

export interface CreatedGuide { id: string; title: string; status: string }
export interface GuideInput { title?: string; content?: string; category?: string }

/** A hand-written draft guide of the caller's clinic. */
export function createCareGuide(session: ApiSession, input: GuideInput = {}): Promise<CreatedGuide> {
  return session.request<CreatedGuide>('POST', '/api/v1/care-guides', {
    title: input.title ?? unique('Bài cẩm nang kiểm thử '),
    summary: 'Bài viết tạo cho kiểm thử.',
    content: input.content ?? 'Nội dung',
    species: 'ALL',
    ageStage: 'ALL',
    category: input.category ?? 'GENERAL',
    readMinutes: 3,
  })
}
