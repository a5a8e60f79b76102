import { nextTick, onBeforeUnmount, ref, type Ref } from 'vue'
import { placePanel } from './panelPlacement'

/**
 * Open state and placement of a pop-up panel rendered inside its control with fixed
 * positioning: it follows the trigger on scroll (any scrolling ancestor) and resize, and
 * closes on a press outside the control and the panel, or when the focus moves on to another
 * field.
 */
export function usePanel(
  root: Ref<HTMLElement | null>,
  trigger: Ref<HTMLElement | null>,
  panel: Ref<HTMLElement | null>,
  options: { matchTriggerWidth?: boolean } = {},
) {
  const open = ref(false)
  const style = ref<Record<string, string>>({ position: 'fixed', visibility: 'hidden' })
  // A list that shrinks while the user types must stay attached to its trigger when it opened above.
  let resizes: ResizeObserver | undefined

  function place() {
    const triggerEl = trigger.value
    const panelEl = panel.value
    if (!triggerEl || !panelEl) return
    const rect = triggerEl.getBoundingClientRect()
    const at = placePanel(
      { top: rect.top, bottom: rect.bottom, left: rect.left, width: rect.width },
      { width: panelEl.offsetWidth, height: panelEl.offsetHeight },
      { width: window.innerWidth, height: window.innerHeight },
    )
    style.value = { position: 'fixed', top: `${at.top}px`, left: `${at.left}px`, zIndex: '70' }
    if (options.matchTriggerWidth) style.value.minWidth = `${rect.width}px`
  }

  function inside(target: EventTarget | null): boolean {
    if (!(target instanceof Node)) return false
    return !!root.value?.contains(target) || !!panel.value?.contains(target)
  }

  function onOutside(event: Event) {
    if (!inside(event.target)) hide()
  }

  // A press on a part of the panel that takes no focus (an option row) hands the focus to the
  // nearest focusable ancestor, a dialog for instance: that is not leaving the control.
  function onFocusOutside(event: Event) {
    const target = event.target
    if (target instanceof Node && root.value && target.contains(root.value)) return
    onOutside(event)
  }

  function listen(on: boolean) {
    if (!on) {
      resizes?.disconnect()
      resizes = undefined
    }
    const method = on ? 'addEventListener' : 'removeEventListener'
    window[method]('scroll', place, true)
    window[method]('resize', place)
    document[method]('pointerdown', onOutside, true)
    document[method]('focusin', onFocusOutside, true)
  }

  async function show() {
    if (open.value) return
    open.value = true
    style.value = { position: 'fixed', visibility: 'hidden', zIndex: '70' }
    listen(true)
    await nextTick()
    place()
    if (typeof ResizeObserver !== 'undefined' && panel.value) {
      resizes = new ResizeObserver(() => place())
      resizes.observe(panel.value)
    }
  }

  function hide() {
    if (!open.value) return
    open.value = false
    listen(false)
  }

  /** Escape closes and gives the focus back to the trigger so keyboard users stay in place. */
  function closeToTrigger() {
    hide()
    trigger.value?.focus()
  }

  onBeforeUnmount(() => listen(false))

  return { open, style, show, hide, closeToTrigger }
}
