import { reactive } from 'vue'

export type ConfirmVariant = 'primary' | 'danger' | 'warning' | 'success'

export interface ConfirmOptions {
  title: string
  message: string
  confirmText?: string
  cancelText?: string
  variant?: ConfirmVariant
}

const state = reactive({
  open: false,
  busy: false,
  title: '',
  message: '',
  confirmText: 'Xác nhận',
  cancelText: 'Huỷ',
  variant: 'primary' as ConfirmVariant,
})

let pendingAction: (() => Promise<unknown> | unknown) | undefined

/** One confirmation dialog at a time; a second request replaces the first. */
function confirmAction(options: ConfirmOptions, action: () => Promise<unknown> | unknown) {
  Object.assign(state, {
    title: options.title,
    message: options.message,
    confirmText: options.confirmText ?? 'Xác nhận',
    cancelText: options.cancelText ?? 'Huỷ',
    variant: options.variant ?? 'primary',
    busy: false,
    open: true,
  })
  pendingAction = action
}

async function confirm() {
  const action = pendingAction
  if (action) {
    state.busy = true
    try {
      await action()
    } catch (error) {
      // The action shows its own failure; the dialog only has to close.
      console.error('Confirmed action failed:', error)
    }
  }
  state.busy = false
  state.open = false
  pendingAction = undefined
}

function cancel() {
  state.open = false
  state.busy = false
  pendingAction = undefined
}

export const ConfirmService = {
  state: state as Readonly<typeof state>,
  confirmAction,
  confirm,
  cancel,
}
