import type { Id } from './common'

export type CareGuideSpecies = 'ALL' | 'DOG' | 'CAT'
export type AgeStage = 'ALL' | 'YOUNG' | 'ADULT' | 'SENIOR'
export type CareGuideCategory = 'GENERAL' | 'NUTRITION' | 'HEALTH' | 'BEHAVIOR' | 'GROOMING'

export interface CareGuide {
  id: Id
  title: string
  summary?: string | null
  /** Markdown; only on the full record. */
  content?: string | null
  species: CareGuideSpecies | string
  ageStage: AgeStage | string
  category: CareGuideCategory | string
  readMinutes: number
  coverImageUrl?: string | null
  status: 'DRAFT' | 'PUBLISHED' | string
  /** `AI`, `AI_DAILY` or another value for a hand-written guide. */
  source?: string | null
}

export interface CareGuideFields {
  title: string
  summary: string
  content: string
  species: CareGuideSpecies | string
  ageStage: AgeStage | string
  category: CareGuideCategory | string
  readMinutes: number
  /** Absent: keep the cover; empty: remove it; else the uploaded cover's reference. */
  coverImageRef?: string
}

export interface CareGuideRequest {
  species: CareGuideSpecies | string
  ageStage: AgeStage | string
  category: CareGuideCategory | string
  /** May be empty. */
  topic: string
}

export interface CoverUpload {
  /** Sent back as `coverImageRef`. */
  fileRef: string
  /** Preview address. */
  url: string
}
