export type PageButton = number | '...'

export function pageCount(total: number, pageSize: number): number {
  if (pageSize <= 0) return 1
  return Math.max(1, Math.ceil(total / pageSize))
}

/**
 * Up to 7 pages are all shown; beyond that the first five, then page 6 or "..." once the
 * current page is past 6, then the last page.
 */
export function pageButtons(page: number, pages: number): PageButton[] {
  if (pages <= 7) return Array.from({ length: pages }, (_, i) => i + 1)
  return [1, 2, 3, 4, 5, page > 6 ? '...' : 6, pages]
}

/** First and last row numbers of the page ("Hiển thị 11 - 20 của 45 kết quả"). */
export function rowRange(page: number, pageSize: number, total: number): { first: number; last: number } {
  if (total <= 0) return { first: 0, last: 0 }
  return { first: (page - 1) * pageSize + 1, last: Math.min(page * pageSize, total) }
}

/** The page a press on a button should emit, or null when it is the current page or out of range. */
export function pageToEmit(target: number, page: number, pages: number): number | null {
  return target !== page && target >= 1 && target <= pages ? target : null
}

export type SortDir = 'asc' | 'desc'
export interface SortState {
  key: string
  dir: SortDir
}

/** A press on a sortable header flips the direction of the sort column, else sorts that column ascending. */
export function nextSort(current: SortState | null, key: string): SortState {
  if (current && current.key === key) return { key, dir: current.dir === 'asc' ? 'desc' : 'asc' }
  return { key, dir: 'asc' }
}

/** A column of AppTable: the item field it shows, its heading, alignment and whether it sorts. */
export interface TableHeader {
  key: string
  label: string
  align?: 'left' | 'center' | 'right'
  sortable?: boolean
}
