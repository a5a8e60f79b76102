import { describe, expect, it } from 'vitest'
import { centredScrollTop, partsOf, timeText } from './timepicker'

describe('time picker parts', () => {
  it.each([
    ['', { hour: '08', minute: '00' }],
    [null, { hour: '08', minute: '00' }],
    ['14:35', { hour: '14', minute: '35' }],
    ['00:00', { hour: '00', minute: '00' }],
    ['24:00', { hour: '08', minute: '00' }],
    ['9:5', { hour: '08', minute: '00' }],
  ])('%j opens on %j', (value, parts) => {
    expect(partsOf(value)).toEqual(parts)
  })

  it('pressing hour 10 on an empty value emits 10:00', () => {
    expect(timeText({ ...partsOf(''), hour: '10' })).toBe('10:00')
  })

  it('pressing a minute keeps the chosen hour', () => {
    expect(timeText({ ...partsOf('14:35'), minute: '05' })).toBe('14:05')
  })

  it('centres the selected entry, never scrolling above the top', () => {
    expect(centredScrollTop(340, 32, 224)).toBe(340 - 96)
    expect(centredScrollTop(0, 32, 224)).toBe(0)
  })
})
