/** The letter shown instead of a picture: the first of the trimmed name in capitals, else the fallback. */
export function avatarLetter(name: string | null | undefined, fallback: string): string {
  const first = [...(name ?? '').trim()][0]
  return first ? first.toLocaleUpperCase('vi') : fallback
}
