import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent, h, ref } from 'vue'
import AppPopup from './AppPopup.vue'
import { popupWidthClass } from './popupStack'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const q = (selector: string) => document.body.querySelector<HTMLElement>(selector)

function mountPopup(props: Record<string, unknown> = {}) {
  wrapper = mount(AppPopup, {
    props: { modelValue: true, title: 'Sửa', ...props, 'onUpdate:modelValue': (v: boolean) => wrapper!.setProps({ modelValue: v }) },
    slots: { default: '<input data-first />' },
    attachTo: document.body,
  })
  return wrapper
}

describe('AppPopup', () => {
  it('uses the catalog words and focuses the first field of the body', async () => {
    await mountPopup().vm.$nextTick()
    expect([q('[data-popup-cancel]')!.textContent!.trim(), q('[data-popup-confirm]')!.textContent!.trim()]).toEqual(['Hủy', 'Xác nhận'])
    expect(document.activeElement).toBe(q('[data-first]'))
  })

  it('confirm emits and stays open', async () => {
    const w = mountPopup()
    q('[data-popup-confirm]')!.click()
    await w.vm.$nextTick()
    expect(w.emitted('confirm')).toHaveLength(1)
    expect(w.emitted('update:modelValue')).toBeUndefined()
    expect(q('[role="dialog"]')).not.toBeNull()
  })

  it.each(['[data-popup-close]', '[data-popup-cancel]', '[data-popup-backdrop]'])('%s asks to close, then emits cancel', async (selector) => {
    const order: string[] = []
    wrapper = mount(AppPopup, {
      props: { modelValue: true, onCancel: () => order.push('cancel'), 'onUpdate:modelValue': (v: boolean) => order.push(`open ${v}`) },
      attachTo: document.body,
    })
    q(selector)!.click()
    expect(order).toEqual(['open false', 'cancel'])
  })

  it('while loading both footer buttons are disabled and confirm shows a spinner', () => {
    mountPopup({ loading: true, confirmText: 'Lưu ảnh', variant: 'danger' })
    expect([q('[data-popup-cancel]')!.hasAttribute('disabled'), q('[data-popup-confirm]')!.hasAttribute('disabled')]).toEqual([true, true])
    expect(q('[data-popup-confirm] .fa-spinner')).not.toBeNull()
    expect(q('[data-popup-confirm]')!.textContent!.trim()).toBe('Lưu ảnh')
  })

  it('Escape closes only the topmost of two open popups', async () => {
    const outerOpen = ref(true)
    const innerOpen = ref(true)
    wrapper = mount(defineComponent({
      setup: () => () => [
        h(AppPopup, { modelValue: outerOpen.value, title: 'Ngoài', 'onUpdate:modelValue': (v: boolean) => (outerOpen.value = v) }),
        h(AppPopup, { modelValue: innerOpen.value, title: 'Trong', 'onUpdate:modelValue': (v: boolean) => (innerOpen.value = v) }),
      ],
    }), { attachTo: document.body })
    await wrapper.vm.$nextTick()
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    expect([outerOpen.value, innerOpen.value]).toEqual([true, false])
    await wrapper.vm.$nextTick()
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    expect(outerOpen.value).toBe(false)
  })

  it.each([
    ['sm', 'max-w-md'],
    ['4xl', 'max-w-5xl'],
    [undefined, 'max-w-5xl'],
    ['5xl', 'max-w-6xl'],
    ['huge', 'max-w-3xl'],
  ])('size %s → %s', (size, cls) => {
    expect(popupWidthClass(size)).toBe(cls)
  })
})
