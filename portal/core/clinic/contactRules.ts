/**
 * Phone and e-mail rules for contact data, checked on the trimmed text. Shared by every form
 * that takes a customer's, the clinic's or a colleague's contact details.
 */

const phonePattern = /^[+]?[0-9\s-]{8,20}$/
const emailPattern = /^(?!\.)(?!.*\.\.)([A-Za-z0-9_'+\-.]*)[A-Za-z0-9_+-]@([A-Za-z0-9][A-Za-z0-9-]*\.)+[A-Za-z]{2,}$/

export function isValidPhone(text: string): boolean {
  return phonePattern.test(text.trim())
}

export function isValidEmail(text: string): boolean {
  return emailPattern.test(text.trim())
}
