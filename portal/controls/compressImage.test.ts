import { describe, expect, it, vi } from 'vitest'
import { compressImage, fitWithin } from './compressImage'
import { unprocessableImage, unreadableImage, type DrawRequest, type ImageCodec } from './imageCanvas'

/** A codec that reports a fixed picture size and answers encodes with a blob of a chosen size. */
function fakeCodec(picture: { width: number; height: number }, encodedBytes: number, fail?: 'decode' | 'draw') {
  const draws: DrawRequest[] = []
  const codec: ImageCodec = {
    decode: vi.fn(async () => {
      if (fail === 'decode') throw new Error(unreadableImage)
      return { ...picture, source: {} as CanvasImageSource }
    }),
    draw: vi.fn(async (_image, request) => {
      draws.push(request)
      if (fail === 'draw') throw new Error(unprocessableImage)
      return new Blob([new Uint8Array(encodedBytes)], { type: request.type })
    }),
  }
  return { codec, draws }
}

const picked = (name: string, type: string, bytes: number) => new File([new Uint8Array(bytes)], name, { type })

describe('fitWithin', () => {
  it.each([
    [4000, 3000, 1920, 1440],
    [3000, 4000, 1440, 1920],
    [1920, 1080, 1920, 1080],
    [300, 300, 300, 300],
    [5000, 1, 1920, 1],
    [2000, 1333, 1920, 1280],
  ])('%i×%i → %i×%i', (w, h, fw, fh) => {
    expect(fitWithin(w, h)).toEqual({ width: fw, height: fh })
  })
})

describe('compressImage', () => {
  it('a 4000×3000 JPEG becomes a smaller 1920×1440 JPEG on white', async () => {
    const { codec, draws } = fakeCodec({ width: 4000, height: 3000 }, 500)
    const result = await compressImage(picked('IMG_01.jpeg', 'image/jpeg', 5000), codec)
    expect(draws).toEqual([{ width: 1920, height: 1440, type: 'image/jpeg', quality: 0.82, whiteBackground: true }])
    expect([result.name, result.type, result.size]).toEqual(['IMG_01.jpg', 'image/jpeg', 500])
  })

  it('a photo of another type is turned into JPEG', async () => {
    const { codec } = fakeCodec({ width: 800, height: 600 }, 100)
    const result = await compressImage(picked('scan.webp', 'image/webp', 1000), codec)
    expect([result.name, result.type]).toEqual(['scan.jpg', 'image/jpeg'])
  })

  it('a PNG stays PNG without a white ground', async () => {
    const { codec, draws } = fakeCodec({ width: 2500, height: 100 }, 10)
    const result = await compressImage(picked('logo.png', 'image/png', 1000), codec)
    expect(draws[0]).toMatchObject({ width: 1920, height: 77, type: 'image/png', whiteBackground: false })
    expect([result.name, result.type]).toEqual(['logo.png', 'image/png'])
  })

  it.each([
    ['a 300×300 PNG that grows', picked('small.png', 'image/png', 100), 180],
    ['a re-encode of the same size', picked('same.jpg', 'image/jpeg', 100), 100],
  ])('%s is kept as picked', async (_name, file, encoded) => {
    const { codec } = fakeCodec({ width: 300, height: 300 }, encoded)
    expect(await compressImage(file, codec)).toBe(file)
  })

  it.each([
    picked('anim.gif', 'image/gif', 9000),
    picked('report.pdf', 'application/pdf', 9000),
    picked('unknown', '', 9000),
  ])('%o is never touched', async (file) => {
    const { codec } = fakeCodec({ width: 4000, height: 3000 }, 1)
    expect(await compressImage(file, codec)).toBe(file)
    expect(codec.decode).not.toHaveBeenCalled()
  })

  it.each(['decode', 'draw'] as const)('a failure to %s falls back to the picked file and is logged', async (fail) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { codec } = fakeCodec({ width: 4000, height: 3000 }, 1, fail)
    const file = picked('broken.jpg', 'image/jpeg', 9000)
    expect(await compressImage(file, codec)).toBe(file)
    expect(warn).toHaveBeenCalledWith('Image compression failed, using original file:', expect.any(Error))
    warn.mockRestore()
  })
})
