import type { Schemas } from './common'

export type Review = Schemas['Review']
