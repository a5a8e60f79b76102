import type { Option } from '@/controls/comboBox'
import type { QueryMap } from '@/core/api'

export const KEYWORD_DELAY_MS = 400

export const statusOptions: Option[] = [
  { label: 'Tất cả', value: '' },
  { label: 'Đã kích hoạt', value: 'false' },
  { label: 'Chưa kích hoạt', value: 'true' },
]

/** The list request: absent filters are left out; the screen counts pages from 1, the API from 0. */
export function customerQuery(keyword: string, status: string, page: number, size: number): QueryMap {
  const search = keyword.trim()
  return {
    search: search || undefined,
    unclaimedOnly: status === 'true' ? true : status === 'false' ? false : undefined,
    page: page - 1,
    size,
  }
}
