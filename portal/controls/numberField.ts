/**
 * Numbers typed the way Vietnamese staff type them: a comma (or a dot) before the decimals,
 * shown back with a comma. Money is not one of these: it has its own whole-đồng field.
 */

export interface NumberRules {
  /** Only whole numbers (a duration in minutes, a count). */
  whole?: boolean
  /** A leading minus is allowed (coordinates). */
  negative?: boolean
}

export type NumberRefusal = 'letters' | 'separator' | 'whole'

export type NumberParse =
  | { ok: true; value: number | null }
  | { ok: false; refusal: NumberRefusal }

/**
 * Reads what the field holds. Empty text, a lone minus and a lone separator are "nothing yet"
 * (null); a trailing separator reads as the whole part, so "6," on the way to "6,5" is 6.
 */
export function parseNumberText(text: string, rules: NumberRules = {}): NumberParse {
  const trimmed = text.trim()
  const body = rules.negative && trimmed.startsWith('-') ? trimmed.slice(1) : trimmed
  if (/[^0-9.,]/.test(body)) return { ok: false, refusal: 'letters' }
  const separators = body.replace(/[0-9]/g, '').length
  if (separators > 1) return { ok: false, refusal: 'separator' }
  if (separators === 1 && rules.whole) return { ok: false, refusal: 'whole' }
  const digits = body.replace(',', '.')
  if (!/[0-9]/.test(digits)) return { ok: true, value: null }
  const value = Number(digits.endsWith('.') ? digits.slice(0, -1) : digits)
  return { ok: true, value: trimmed.startsWith('-') && value !== 0 ? -value : value }
}

export const numberRefusalMessages: Record<NumberRefusal, string> = {
  letters: 'Chỉ được nhập chữ số (dùng dấu phẩy cho phần thập phân)',
  separator: 'Chỉ được có một dấu phẩy thập phân',
  whole: 'Vui lòng nhập số nguyên',
}

const shown = new Intl.NumberFormat('vi-VN', { maximumFractionDigits: 2 })
const editable = new Intl.NumberFormat('vi-VN', { maximumFractionDigits: 6, useGrouping: false })

/**
 * A number as staff read it: "3,9", "1.250,5". Two decimals at most, which also hides the
 * binary noise of sums such as 3.9000000000000004.
 */
export function formatNumber(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? shown.format(value) : ''
}

const oneDecimal = new Intl.NumberFormat('vi-VN', { minimumFractionDigits: 1, maximumFractionDigits: 1 })

/** A figure always written with one decimal, the Vietnamese way: "4,3", "12,5", "0,0". */
export function formatOneDecimal(value: number): string {
  return oneDecimal.format(value)
}

/** The text a field starts from for a stored value: a comma, no grouping, "" for nothing. */
export function editableNumber(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? editable.format(value) : ''
}
