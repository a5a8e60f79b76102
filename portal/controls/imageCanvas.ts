/** Canvas plumbing shared by image compression and the crop dialog. */

export interface DecodedImage {
  width: number
  height: number
  source: CanvasImageSource
}

export interface DrawRequest {
  /** Part of the source to take, in source pixels; the whole picture when absent. */
  from?: { x: number; y: number; width: number; height: number }
  width: number
  height: number
  type: 'image/png' | 'image/jpeg'
  quality?: number
  /** Pictures without transparency get a white ground so transparent parts do not turn black in JPEG. */
  whiteBackground: boolean
}

export const unreadableImage = 'Không thể đọc ảnh'
export const unprocessableImage = 'Không thể xử lý ảnh'

/** The name of a re-encoded picture: name with its extension replaced ("avatar.jpeg" → "avatar.png"). */
export function encodedFileName(name: string, png: boolean): string {
  const dot = name.lastIndexOf('.')
  const stem = dot > 0 ? name.slice(0, dot) : name
  return `${stem}.${png ? 'png' : 'jpg'}`
}

/** Loads a picture from a URL (often a blob: URL of a picked file). */
export function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image()
    image.onload = () => resolve(image)
    image.onerror = () => reject(new Error(unreadableImage))
    image.src = src
  })
}

export async function decodeFile(file: Blob): Promise<DecodedImage> {
  const url = URL.createObjectURL(file)
  try {
    const image = await loadImage(url)
    if (!image.naturalWidth || !image.naturalHeight) throw new Error(unreadableImage)
    return { width: image.naturalWidth, height: image.naturalHeight, source: image }
  } finally {
    URL.revokeObjectURL(url)
  }
}

export function drawToBlob(image: DecodedImage, request: DrawRequest): Promise<Blob> {
  return new Promise((resolve, reject) => {
    const canvas = document.createElement('canvas')
    canvas.width = request.width
    canvas.height = request.height
    const context = canvas.getContext('2d')
    if (!context) {
      reject(new Error(unprocessableImage))
      return
    }
    if (request.whiteBackground) {
      context.fillStyle = '#ffffff'
      context.fillRect(0, 0, request.width, request.height)
    }
    context.imageSmoothingQuality = 'high'
    const from = request.from ?? { x: 0, y: 0, width: image.width, height: image.height }
    context.drawImage(image.source, from.x, from.y, from.width, from.height, 0, 0, request.width, request.height)
    canvas.toBlob(
      (blob) => (blob ? resolve(blob) : reject(new Error(unprocessableImage))),
      request.type,
      request.quality,
    )
  })
}

export interface ImageCodec {
  decode(file: Blob): Promise<DecodedImage>
  draw(image: DecodedImage, request: DrawRequest): Promise<Blob>
}

export const canvasCodec: ImageCodec = { decode: decodeFile, draw: drawToBlob }
