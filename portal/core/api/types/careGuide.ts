import type { Schemas } from './common'

export type CareGuideSpecies = Schemas['CareGuideSpecies']
export type AgeStage = Schemas['AgeStage']
export type CareGuideCategory = Schemas['CareGuideCategory']
export type CareGuide = Schemas['CareGuide']
export type CareGuideFields = Schemas['CareGuideFields']
export type CareGuideRequest = Schemas['CareGuideRequest']
export type CoverUpload = Schemas['CoverUpload']
