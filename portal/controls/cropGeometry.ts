/** Geometry of the crop dialog: a fixed viewport over a picture the user drags and zooms. */

export const viewportWidth = 280
export const minZoom = 1
export const maxZoom = 3
export const wheelStep = 0.05

export interface Size {
  width: number
  height: number
}

export interface Point {
  x: number
  y: number
}

export function viewportSize(aspectRatio: number): Size {
  return { width: viewportWidth, height: Math.round(viewportWidth / aspectRatio) }
}

export function outputSizeFor(outputWidth: number, aspectRatio: number): Size {
  return { width: outputWidth, height: Math.round(outputWidth / aspectRatio) }
}

/** Scale at zoom 1: the picture just covers the viewport. */
export function coverScale(viewport: Size, picture: Size): number {
  return Math.max(viewport.width / picture.width, viewport.height / picture.height)
}

export function clampZoom(zoom: number): number {
  return Math.min(maxZoom, Math.max(minZoom, zoom))
}

/** A wheel notch down zooms out, up zooms in. */
export function wheelZoom(zoom: number, deltaY: number): number {
  if (deltaY === 0) return zoom
  return clampZoom(Math.round((zoom + (deltaY > 0 ? -wheelStep : wheelStep)) * 100) / 100)
}

/** The picture's top-left corner centred in the viewport. */
export function centredOffset(viewport: Size, shown: Size): Point {
  return { x: (viewport.width - shown.width) / 2, y: (viewport.height - shown.height) / 2 }
}

/** Keeps the picture over the whole viewport: its top-left corner may only sit at or left/above the viewport's. */
export function clampOffset(offset: Point, viewport: Size, shown: Size): Point {
  const clamp = (v: number, low: number) => Math.min(0, Math.max(low, v))
  return { x: clamp(offset.x, viewport.width - shown.width), y: clamp(offset.y, viewport.height - shown.height) }
}

/**
 * The offset after a zoom change, keeping the picture point under the viewport's centre in
 * place so zooming does not jump, then clamped.
 */
export function zoomAroundCentre(offset: Point, viewport: Size, oldScale: number, newScale: number, picture: Size): Point {
  const cx = viewport.width / 2
  const cy = viewport.height / 2
  const ratio = newScale / oldScale
  const moved = { x: cx - (cx - offset.x) * ratio, y: cy - (cy - offset.y) * ratio }
  return clampOffset(moved, viewport, { width: picture.width * newScale, height: picture.height * newScale })
}

/** The part of the picture, in its own pixels, under the viewport. */
export function sourceRect(offset: Point, viewport: Size, scale: number): { x: number; y: number; width: number; height: number } {
  // `|| 0` keeps -0 out of the result
  return { x: -offset.x / scale || 0, y: -offset.y / scale || 0, width: viewport.width / scale, height: viewport.height / scale }
}
