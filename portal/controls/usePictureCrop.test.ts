import { describe, expect, it } from 'vitest'
import { isImageFile } from './usePictureCrop'

describe('isImageFile', () => {
  it.each([
    ['image/png', true],
    ['image/jpeg', true],
    ['application/pdf', false],
    ['', false],
  ])('type %j is a picture: %s', (type, expected) => {
    expect(isImageFile({ type })).toBe(expected)
  })
})
