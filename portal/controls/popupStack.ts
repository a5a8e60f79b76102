/**
 * Open popups in opening order. Escape and the page's scroll lock concern only the topmost
 * one, so a crop dialog opened from a form popup closes alone.
 */
const stack: symbol[] = []

export function pushPopup(id: symbol) {
  stack.push(id)
  document.body.style.overflow = 'hidden'
}

export function removePopup(id: symbol) {
  const at = stack.indexOf(id)
  if (at >= 0) stack.splice(at, 1)
  if (stack.length === 0) document.body.style.overflow = ''
}

export function isTopPopup(id: symbol): boolean {
  return stack[stack.length - 1] === id
}

const popupWidths: Record<string, string> = {
  sm: 'max-w-md',
  md: 'max-w-lg',
  lg: 'max-w-xl',
  xl: 'max-w-2xl',
  '2xl': 'max-w-3xl',
  '3xl': 'max-w-4xl',
  '4xl': 'max-w-5xl',
  '5xl': 'max-w-6xl',
}

/** From about 448 px (sm) to about 1152 px (5xl); an unknown size gets about 768 px. */
export function popupWidthClass(size: string | undefined): string {
  return popupWidths[size ?? '4xl'] ?? 'max-w-3xl'
}

const focusable = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])'

/** Keeps Tab inside the dialog: from the last stop to the first and back. */
export function trapTab(event: KeyboardEvent, container: HTMLElement) {
  const stops = [...container.querySelectorAll<HTMLElement>(focusable)]
  if (stops.length === 0) {
    event.preventDefault()
    container.focus()
    return
  }
  const first = stops[0]!
  const last = stops[stops.length - 1]!
  const current = document.activeElement
  if (event.shiftKey && (current === first || current === container)) {
    event.preventDefault()
    last.focus()
  } else if (!event.shiftKey && current === last) {
    event.preventDefault()
    first.focus()
  }
}

export function firstFocusable(container: HTMLElement): HTMLElement | null {
  return container.querySelector<HTMLElement>(focusable)
}
