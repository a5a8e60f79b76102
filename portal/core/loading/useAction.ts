import { computed, ref, type ComputedRef } from 'vue'
import { SnackbarService } from '@/core/services/snackbar'
import { actionFailureText } from '@/core/api'

export interface ActionOptions<A extends unknown[], R> {
  /** The toast after success; a function reads the answer and the arguments. */
  success?: string | ((result: R, ...args: A) => string)
  /** What staff read when it fails; the service's own reason replaces it when there is one. */
  failure: string | ((error: unknown, ...args: A) => string)
  /** Runs after success, before the toast: close the popup, replace the row, reload a figure. */
  done?: (result: R, ...args: A) => void
  /**
   * Actions on different things may run side by side (send this reminder while another is on
   * its way); the same thing twice may not. Without a key, one run at a time.
   */
  key?: (...args: A) => string
}

export interface Action<A extends unknown[]> {
  /** Something is running (any key). */
  busy: ComputedRef<boolean>
  /** This key is running. */
  isBusy(key: string): boolean
  /** True when the action succeeded; a run refused because it is already running is false. */
  run(...args: A): Promise<boolean>
}

/**
 * One thing a screen does to the service: the busy flag that disables its button, the success
 * toast and the failure text. The failure is shown and logged, never thrown to the screen.
 */
export function useAction<A extends unknown[], R>(perform: (...args: A) => Promise<R>, options: ActionOptions<A, R>): Action<A> {
  const running = ref(new Set<string>())
  const keyOf = options.key ?? (() => '')

  function mark(key: string, on: boolean) {
    const next = new Set(running.value)
    if (on) next.add(key)
    else next.delete(key)
    running.value = next
  }

  async function run(...args: A): Promise<boolean> {
    const key = keyOf(...args)
    if (running.value.has(key)) return false
    mark(key, true)
    try {
      const result = await perform(...args)
      options.done?.(result, ...args)
      const success = typeof options.success === 'function' ? options.success(result, ...args) : options.success
      if (success) SnackbarService.success(success)
      return true
    } catch (error) {
      console.error('Action failed:', error)
      const fallback = typeof options.failure === 'function' ? options.failure(error, ...args) : options.failure
      SnackbarService.error(actionFailureText(error, fallback))
      return false
    } finally {
      mark(key, false)
    }
  }

  return { busy: computed(() => running.value.size > 0), isBusy: (key) => running.value.has(key), run }
}
