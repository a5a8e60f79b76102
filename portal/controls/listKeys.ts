/** The next highlighted row for an arrow key in a list of count rows, wrapping at both ends; -1 means none yet. */
export function moveActive(active: number, count: number, key: string): number {
  if (count <= 0) return -1
  switch (key) {
    case 'ArrowDown':
      return active < 0 || active >= count - 1 ? 0 : active + 1
    case 'ArrowUp':
      return active <= 0 ? count - 1 : active - 1
    case 'Home':
      return 0
    case 'End':
      return count - 1
    default:
      return active
  }
}
