import { ref, useTemplateRef, watch, type Ref } from 'vue'
import { revealFirstError } from './revealFirstError'

/**
 * The form of a dialog that checks what was typed and hands it to its screen: a fresh form each
 * time the dialog opens, a field's error cleared as soon as the field changes, and on confirm
 * either the first error scrolled into view (within the element marked `ref="formRoot"`) or
 * `submit` with the form. Nothing happens while the screen is still sending the last one.
 */
export function useDialogForm<F extends object, E extends object>(options: {
  open: Ref<boolean>
  fresh: () => F
  validate: (form: F) => E
  busy: () => boolean
  submit: (form: F) => void
  /** Besides marking the fields, tells of a refused form another way (a toast the product asks for). */
  refused?: (errors: E) => void
}) {
  const form = ref(options.fresh()) as Ref<F>
  const errors = ref({}) as Ref<Partial<E>>
  const formRoot = useTemplateRef<HTMLElement>('formRoot')

  watch(options.open, (isOpen) => {
    if (!isOpen) return
    form.value = options.fresh()
    errors.value = {}
  })

  function set<K extends keyof F>(field: K, value: F[K]) {
    form.value = { ...form.value, [field]: value }
    if (field in errors.value) errors.value = { ...errors.value, [field]: undefined }
  }

  function confirm() {
    if (options.busy()) return
    const found = options.validate(form.value)
    errors.value = found
    if (Object.values(found).some(Boolean)) {
      void revealFirstError(formRoot.value)
      options.refused?.(found)
      return
    }
    options.submit(form.value)
  }

  return { form, errors, set, confirm }
}
