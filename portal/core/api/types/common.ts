// The API's shapes come from api/openapi.yaml: `npm run api-types` (part of every build)
// generates ./openapi.ts, and the names below are the portal's names for its schemas.
import type { components, paths } from './openapi'

export type Schemas = components['schemas']

/** The query parameters a GET route takes. */
export type QueryOf<P extends keyof paths> = paths[P] extends { get: { parameters: { query?: infer Q } } }
  ? NonNullable<Q>
  : never

/** Identifiers are opaque texts on the wire. */
export type Id = Schemas['Id']

/** Instants travel as ISO 8601 texts. */
export type Timestamp = Schemas['Timestamp']

/** One page of a paged list; the query counts pages from 0. */
export interface Page<T> {
  items?: T[]
  totalElements?: number
}

export type PageQuery = Pick<QueryOf<'/api/v1/provider/customers'>, 'page' | 'size'>
