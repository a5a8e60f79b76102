import { canvasCodec, encodedFileName, type ImageCodec } from './imageCanvas'

export const maxPictureSide = 1920
const jpegQuality = 0.82

/** Scales so the longer side is at most maxSide, never enlarging; both sides rounded. */
export function fitWithin(width: number, height: number, maxSide = maxPictureSide): { width: number; height: number } {
  const scale = Math.min(1, maxSide / Math.max(width, height))
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) }
}

/**
 * Shrinks a picked photo before upload. GIFs (animation) and non-images pass through; the
 * smaller of the original and the re-encoded file wins, and any failure falls back to the
 * original so an upload is never blocked by this step.
 */
export async function compressImage(file: File, codec: ImageCodec = canvasCodec): Promise<File> {
  if (!file.type.startsWith('image/') || file.type === 'image/gif') return file
  try {
    const png = file.type === 'image/png'
    const image = await codec.decode(file)
    const size = fitWithin(image.width, image.height)
    const blob = await codec.draw(image, {
      ...size,
      type: png ? 'image/png' : 'image/jpeg',
      quality: png ? undefined : jpegQuality,
      whiteBackground: !png,
    })
    if (blob.size >= file.size) return file
    return new File([blob], encodedFileName(file.name, png), { type: blob.type || (png ? 'image/png' : 'image/jpeg'), lastModified: Date.now() })
  } catch (error) {
    console.warn('Image compression failed, using original file:', error)
    return file
  }
}
