/**
 * Font Awesome class for an icon name. Screens may pass a bare name ("pen"), a prefixed one
 * ("fa-pen") or full classes ("fa-regular fa-bell"); bare and prefixed names are solid icons.
 */
export function iconClass(name: string): string {
  const trimmed = name.trim()
  if (trimmed.includes(' ')) return trimmed
  return `fa-solid ${trimmed.startsWith('fa-') ? trimmed : `fa-${trimmed}`}`
}
