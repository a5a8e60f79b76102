/** Where a pop-up panel (list, combo box, date or time picker) sits relative to its trigger. */

export const panelGap = 6
export const windowMargin = 6

export interface Rect {
  top: number
  bottom: number
  left: number
  width: number
}

export interface Placement {
  top: number
  left: number
  side: 'below' | 'above' | 'pinned'
}

/**
 * Below the trigger when it fits, else above, else pinned inside the window on the roomier
 * side; shifted left so a wide panel stays inside the right edge.
 */
export function placePanel(trigger: Rect, panel: { width: number; height: number }, window: { width: number; height: number }): Placement {
  const below = trigger.bottom + panelGap
  const above = trigger.top - panelGap - panel.height
  let top: number
  let side: Placement['side']
  if (below + panel.height <= window.height - windowMargin) {
    top = below
    side = 'below'
  } else if (above >= windowMargin) {
    top = above
    side = 'above'
  } else {
    side = 'pinned'
    const roomBelow = window.height - trigger.bottom
    top = roomBelow >= trigger.top ? window.height - windowMargin - panel.height : windowMargin
    top = Math.max(windowMargin, top)
  }
  let left = trigger.left
  if (left + panel.width > window.width - windowMargin) left = window.width - windowMargin - panel.width
  left = Math.max(windowMargin, left)
  return { top, left, side }
}
