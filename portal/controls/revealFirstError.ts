import { nextTick } from 'vue'

/**
 * After a refused save: brings the first field marked invalid (every control of the kit sets
 * `aria-invalid` while it shows an error) into view and puts the caret in it. Without this, an
 * error below the fold makes the save button look dead.
 */
export async function revealFirstError(within: Element | null | undefined): Promise<boolean> {
  await nextTick()
  const field = within?.querySelector<HTMLElement>('[aria-invalid="true"]')
  if (!field) return false
  field.scrollIntoView?.({ block: 'center', behavior: 'smooth' })
  field.focus({ preventScroll: true })
  return true
}
