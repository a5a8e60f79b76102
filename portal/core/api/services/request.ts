import type { Id } from '../types/common'

/** One path segment from an identifier. */
export const enc = (id: Id | number) => encodeURIComponent(String(id))

/** Every upload is a multipart body with the one part `file`. */
export function fileForm(file: Blob, fileName?: string) {
  const form = new FormData()
  if (fileName) form.append('file', file, fileName)
  else form.append('file', file)
  return form
}
