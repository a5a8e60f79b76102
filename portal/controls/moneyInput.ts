/** Money is a whole number of đồng carried as a text of digits without leading zeros, or ''. */

/** Groups the digits by thousands with dots, the Vietnamese way: 1500000 → 1.500.000. */
export function formatMoneyDigits(digits: string): string {
  if (!digits) return ''
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, '.')
}

/**
 * Reads whatever the field holds as a money value: every non-digit is dropped and the rest is
 * read as a whole number. Done on the text rather than through Number so large amounts keep
 * every digit.
 */
export function moneyDigitsOf(text: string): string {
  const digits = text.replace(/\D/g, '')
  if (!digits) return ''
  return digits.replace(/^0+(?=\d)/, '')
}

/** Index just after the count-th digit of text (0 when count is 0, the end when there are fewer digits). */
export function caretAfterDigits(text: string, count: number): number {
  if (count <= 0) return 0
  let seen = 0
  for (let i = 0; i < text.length; i++) {
    if (text[i]! >= '0' && text[i]! <= '9') {
      seen++
      if (seen === count) return i + 1
    }
  }
  return text.length
}

export interface MoneyEdit {
  value: string
  display: string
  caret: number
}

/** What one keystroke (or paste) in a money field turns into: the model value, the redrawn text and the caret. */
export function applyMoneyEdit(rawText: string, caret: number): MoneyEdit {
  const digitsLeft = rawText.slice(0, Math.max(0, caret)).replace(/\D/g, '').length
  const value = moneyDigitsOf(rawText)
  const display = formatMoneyDigits(value)
  return { value, display, caret: caretAfterDigits(display, digitsLeft) }
}

/**
 * Backspace just after a grouping dot, or Delete just before one, would only remove the dot,
 * which comes straight back on regrouping; they remove the digit beyond it instead. Null when
 * the key is not such a case and the browser's own deletion is right.
 */
export function deleteBesideGroupDot(display: string, caret: number, key: string): MoneyEdit | null {
  if (key === 'Backspace' && caret >= 2 && display[caret - 1] === '.') {
    return applyMoneyEdit(display.slice(0, caret - 2) + display.slice(caret - 1), caret - 2)
  }
  if (key === 'Delete' && display[caret] === '.' && caret + 1 < display.length) {
    return applyMoneyEdit(display.slice(0, caret + 1) + display.slice(caret + 2), caret)
  }
  return null
}
