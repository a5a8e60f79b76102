import { errorStatus } from '@/core/api'
import type { CareGuide, CareGuideFields, CareGuideRequest } from '@/core/api/types/careGuide'
import type { Option } from '@/controls/comboBox'

export const speciesOptions: Option[] = [
  { value: 'ALL', label: 'Chó & Mèo' },
  { value: 'DOG', label: 'Chó' },
  { value: 'CAT', label: 'Mèo' },
]

export const ageStageOptions: Option[] = [
  { value: 'ALL', label: 'Mọi độ tuổi' },
  { value: 'YOUNG', label: 'Còn nhỏ' },
  { value: 'ADULT', label: 'Trưởng thành' },
  { value: 'SENIOR', label: 'Lớn tuổi' },
]

export const categoryOptions: Option[] = [
  { value: 'GENERAL', label: 'Chung' },
  { value: 'NUTRITION', label: 'Dinh dưỡng' },
  { value: 'HEALTH', label: 'Sức khoẻ' },
  { value: 'BEHAVIOR', label: 'Hành vi' },
  { value: 'GROOMING', label: 'Vệ sinh' },
]

export const readMinuteOptions: Option[] = Array.from({ length: 30 }, (_, i) => ({ value: i + 1, label: String(i + 1) }))

/** The label of a known value; an unknown one is shown as it came. */
export function optionLabel(options: Option[], value: string | null | undefined): string {
  return options.find((option) => option.value === value)?.label ?? value ?? ''
}

export type StatusTab = 'ALL' | 'DRAFT' | 'PUBLISHED'

export const statusTabs: { value: StatusTab; label: string }[] = [
  { value: 'ALL', label: 'Tất cả' },
  { value: 'DRAFT', label: 'Nháp' },
  { value: 'PUBLISHED', label: 'Đã xuất bản' },
]

export const isPublished = (guide: Pick<CareGuide, 'status'>) => guide.status === 'PUBLISHED'

/** Anything not published reads as a draft, so it is listed under "Nháp"; the server's order is kept. */
export function shownGuides(guides: CareGuide[], tab: StatusTab): CareGuide[] {
  if (tab === 'ALL') return guides
  return guides.filter((guide) => isPublished(guide) === (tab === 'PUBLISHED'))
}

export const isWrittenByAi = (guide: Pick<CareGuide, 'source'>) => guide.source === 'AI' || guide.source === 'AI_DAILY'

/** The placeholder cover of a guide without a picture: one colour and icon per topic. */
export function placeholderCover(category: string): { icon: string; classes: string } {
  switch (category) {
    case 'NUTRITION': return { icon: 'bowl-food', classes: 'bg-amber-100 text-amber-600' }
    case 'HEALTH': return { icon: 'heart-pulse', classes: 'bg-rose-100 text-rose-600' }
    case 'BEHAVIOR': return { icon: 'paw', classes: 'bg-violet-100 text-violet-600' }
    case 'GROOMING': return { icon: 'soap', classes: 'bg-sky-100 text-sky-600' }
    default: return { icon: 'book-open', classes: 'bg-emerald-100 text-emerald-600' }
  }
}

/**
 * What the editor holds. `coverRef` is null to leave the cover as it is, the empty text to
 * remove it, or the reference of a cover just uploaded.
 */
export interface GuideForm {
  title: string
  summary: string
  content: string
  species: string
  ageStage: string
  category: string
  readMinutes: number
  coverRef: string | null
  coverPreview: string | null
}

export function blankGuideForm(): GuideForm {
  return {
    title: '', summary: '', content: '', species: 'ALL', ageStage: 'ALL', category: 'GENERAL', readMinutes: 3,
    coverRef: null, coverPreview: null,
  }
}

export function formFromGuide(guide: CareGuide): GuideForm {
  return {
    title: guide.title,
    summary: guide.summary ?? '',
    content: guide.content ?? '',
    species: guide.species,
    ageStage: guide.ageStage,
    category: guide.category,
    readMinutes: guide.readMinutes,
    coverRef: null,
    coverPreview: guide.coverImageUrl ?? null,
  }
}

/** The title as typed goes out; only a title of nothing but blanks is refused. */
export const titleMissing = (form: GuideForm) => form.title.trim() === ''

export function guideBody(form: GuideForm): CareGuideFields {
  const body: CareGuideFields = {
    title: form.title,
    summary: form.summary,
    content: form.content,
    species: form.species,
    ageStage: form.ageStage,
    category: form.category,
    readMinutes: form.readMinutes,
  }
  if (form.coverRef !== null) body.coverImageRef = form.coverRef
  return body
}

export function blankDraftRequest(): CareGuideRequest {
  return { species: 'ALL', ageStage: 'ALL', category: 'GENERAL', topic: '' }
}

/** Why the article of the day was not written: missing setup (422) or anything else. */
export function dailyFailureText(error: unknown): string {
  return errorStatus(error) === 422
    ? 'AI chưa cấu hình hoặc không tìm được nguồn — chưa sinh được bài.'
    : 'Không sinh được bài hôm nay. Thử lại sau.'
}
