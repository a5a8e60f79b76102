/**
 * Accent-insensitive text search shared by the drop-down list and the combo box.
 * The letter đ has no canonical decomposition, so it stays distinct from d on purpose:
 * staff type it deliberately and "d" must not find "Đông".
 */
export function normalizeSearchText(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase()
}

/** True when the query's characters occur in the label in order, gaps allowed ("nvan" finds "Nguyễn Văn An"). */
export function matchesSearch(query: string, label: string): boolean {
  const needle = [...normalizeSearchText(query.trim())]
  if (needle.length === 0) return true
  let at = 0
  for (const ch of normalizeSearchText(label)) {
    if (ch === needle[at] && ++at === needle.length) return true
  }
  return false
}
