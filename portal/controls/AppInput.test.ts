import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import AppInput from './AppInput.vue'

function typeAtCaret(input: HTMLInputElement, text: string, caret: number) {
  input.value = text
  input.setSelectionRange(caret, caret)
  input.dispatchEvent(new Event('input'))
}

describe('AppInput', () => {
  it('a plain field emits the text as typed', async () => {
    const wrapper = mount(AppInput, { props: { modelValue: '', label: 'Tên' } })
    await wrapper.find('input').setValue('Mèo 01')
    expect(wrapper.emitted('update:modelValue')).toEqual([['Mèo 01']])
    expect(wrapper.find('label').text()).toBe('Tên')
  })

  it('a money field is a numeric text field showing grouped digits', () => {
    const wrapper = mount(AppInput, { props: { modelValue: '1500000', format: 'currency', type: 'number' } })
    const input = wrapper.find('input').element
    expect([input.type, input.inputMode, input.value]).toEqual(['text', 'numeric', '1.500.000'])
  })

  it('pasting into a money field emits the digits, regroups and keeps the caret after the last digit', async () => {
    const wrapper = mount(AppInput, { props: { modelValue: '', format: 'currency' }, attachTo: document.body })
    const input = wrapper.find('input').element
    typeAtCaret(input, '1500000', 7)
    expect(wrapper.emitted('update:modelValue')!.at(-1)).toEqual(['1500000'])
    expect([input.value, input.selectionStart]).toEqual(['1.500.000', 9])
    wrapper.unmount()
  })

  it('a letter typed into a money field is dropped even though the value does not change', async () => {
    const wrapper = mount(AppInput, { props: { modelValue: '12', format: 'currency' }, attachTo: document.body })
    const input = wrapper.find('input').element
    typeAtCaret(input, '12a', 3)
    expect(wrapper.emitted('update:modelValue')!.at(-1)).toEqual(['12'])
    expect([input.value, input.selectionStart]).toEqual(['12', 2])
    wrapper.unmount()
  })

  it('Backspace after a grouping dot in a money field removes the digit before it', async () => {
    const wrapper = mount(AppInput, { props: { modelValue: '1500000', format: 'currency' }, attachTo: document.body })
    const input = wrapper.find('input').element
    input.setSelectionRange(2, 2)
    const backspace = new KeyboardEvent('keydown', { key: 'Backspace', cancelable: true })
    input.dispatchEvent(backspace)
    expect(backspace.defaultPrevented).toBe(true)
    expect(wrapper.emitted('update:modelValue')!.at(-1)).toEqual(['500000'])
    expect([input.value, input.selectionStart]).toEqual(['500.000', 0])
    wrapper.unmount()
  })

  it('shows the error in red below and marks the field invalid', () => {
    const wrapper = mount(AppInput, { props: { errorMessage: 'Vui lòng nhập họ và tên' } })
    expect(wrapper.find('[role="alert"]').text()).toBe('Vui lòng nhập họ và tên')
    expect(wrapper.find('input').attributes('aria-invalid')).toBe('true')
  })
})
