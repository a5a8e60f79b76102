import { describe, expect, it } from 'vitest'
import {
  centredOffset, clampOffset, coverScale, outputSizeFor, sourceRect, viewportSize, wheelZoom, zoomAroundCentre,
} from './cropGeometry'
import { encodedFileName } from './imageCanvas'

describe('crop sizes', () => {
  it.each([
    [1, 480, { width: 280, height: 280 }, { width: 480, height: 480 }],
    [16 / 9, 1280, { width: 280, height: 158 }, { width: 1280, height: 720 }],
    [3, 100, { width: 280, height: 93 }, { width: 100, height: 33 }],
  ])('aspect %f, output %i', (aspect, output, viewport, result) => {
    expect(viewportSize(aspect)).toEqual(viewport)
    expect(outputSizeFor(output, aspect)).toEqual(result)
  })

  it('covers the viewport with the larger ratio and centres the picture', () => {
    const viewport = { width: 280, height: 280 }
    const scale = coverScale(viewport, { width: 1120, height: 560 })
    expect(scale).toBe(0.5)
    expect(centredOffset(viewport, { width: 560, height: 280 })).toEqual({ x: -140, y: 0 })
  })
})

describe('keeping the picture over the viewport', () => {
  const viewport = { width: 280, height: 280 }
  const shown = { width: 560, height: 280 }
  it.each([
    [{ x: 50, y: 10 }, { x: 0, y: 0 }],
    [{ x: -400, y: -30 }, { x: -280, y: 0 }],
    [{ x: -100, y: 0 }, { x: -100, y: 0 }],
  ])('%j → %j', (offset, clamped) => {
    expect(clampOffset(offset, viewport, shown)).toEqual(clamped)
  })

  it('zooming keeps the centre point and stays clamped when zooming back out', () => {
    const picture = { width: 1120, height: 560 }
    const centred = centredOffset(viewport, { width: 560, height: 280 })
    const zoomed = zoomAroundCentre(centred, viewport, 0.5, 1, picture)
    expect(zoomed).toEqual({ x: -420, y: -140 })
    expect(zoomAroundCentre({ x: -840, y: -280 }, viewport, 1, 0.5, picture)).toEqual({ x: -280, y: 0 })
  })

  it('the source rectangle is the viewport in picture pixels', () => {
    expect(sourceRect({ x: -140, y: 0 }, viewport, 0.5)).toEqual({ x: 280, y: 0, width: 560, height: 560 })
  })
})

describe('zoom by wheel', () => {
  it.each([
    [1, 100, 1],
    [1, -100, 1.05],
    [2, 100, 1.95],
    [3, -100, 3],
    [1.5, 0, 1.5],
  ])('zoom %f with deltaY %i → %f', (zoom, delta, next) => {
    expect(wheelZoom(zoom, delta)).toBe(next)
  })
})

describe('result file name', () => {
  it.each([
    ['avatar.jpg', true, 'avatar.png'],
    ['avatar.jpg', false, 'avatar.jpg'],
    ['cropped.jpeg', false, 'cropped.jpg'],
    ['photo.of.cat.png', false, 'photo.of.cat.jpg'],
    ['noext', true, 'noext.png'],
  ])('%s (png %s) → %s', (name, png, result) => {
    expect(encodedFileName(name, png)).toBe(result)
  })
})
