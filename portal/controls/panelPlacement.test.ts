import { describe, expect, it } from 'vitest'
import { placePanel } from './panelPlacement'

const window = { width: 1000, height: 800 }
const trigger = (top: number, left = 100, height = 40, width = 200) => ({ top, bottom: top + height, left, width })

describe('placePanel', () => {
  it.each([
    ['fits below', trigger(100), { width: 200, height: 300 }, { top: 146, left: 100, side: 'below' }],
    ['exactly fits below', trigger(100), { width: 200, height: 648 }, { top: 146, left: 100, side: 'below' }],
    ['no room below: above', trigger(600), { width: 200, height: 300 }, { top: 294, left: 100, side: 'above' }],
    ['neither, more room below: pinned to the bottom', trigger(300), { width: 200, height: 600 }, { top: 194, left: 100, side: 'pinned' }],
    ['neither, more room above: pinned to the top', trigger(500), { width: 200, height: 600 }, { top: 6, left: 100, side: 'pinned' }],
    ['taller than the window: pinned to the top', trigger(300), { width: 200, height: 900 }, { top: 6, left: 100, side: 'pinned' }],
    ['date picker near the right edge shifts left', trigger(100, 900), { width: 304, height: 300 }, { top: 146, left: 690, side: 'below' }],
    ['time picker near the right edge shifts left', trigger(100, 800), { width: 256, height: 300 }, { top: 146, left: 738, side: 'below' }],
    ['never past the left edge', trigger(100, -50), { width: 200, height: 300 }, { top: 146, left: 6, side: 'below' }],
  ])('%s', (_name, t, panel, expected) => {
    expect(placePanel(t, panel, window)).toEqual(expected)
  })
})
