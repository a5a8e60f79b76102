/** Identifiers are opaque texts on the wire. */
export type Id = string

/** Instants travel as ISO 8601 texts. */
export type Timestamp = string

/** One page of a paged list; the query counts pages from 0. */
export interface Page<T> {
  items?: T[]
  totalElements?: number
}

export interface PageQuery {
  page?: number
  size?: number
}
