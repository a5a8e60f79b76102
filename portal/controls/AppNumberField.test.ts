import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import AppNumberField from './AppNumberField.vue'

/** Puts text into the field with the caret at its end, as typing or pasting does. */
function type(input: HTMLInputElement, text: string) {
  input.value = text
  input.setSelectionRange(text.length, text.length)
  input.dispatchEvent(new Event('input'))
}

describe('AppNumberField', () => {
  it('takes a comma or a dot as the decimal separator and emits the number', async () => {
    const wrapper = mount(AppNumberField, { props: { modelValue: null, label: 'Cân nặng (kg)' } })
    const input = wrapper.find('input').element
    expect([input.type, input.inputMode]).toEqual(['text', 'decimal'])
    type(input, '6,')
    type(input, '6,5')
    type(input, '7.25')
    expect(wrapper.emitted('update:modelValue')).toEqual([[6], [6.5], [7.25]])
  })

  it('refuses a letter or a second separator with a message and keeps what was there', async () => {
    const wrapper = mount(AppNumberField, { props: { modelValue: 6.5 }, attachTo: document.body })
    const input = wrapper.find('input').element
    expect(input.value).toBe('6,5')
    type(input, '6,5a')
    await wrapper.vm.$nextTick()
    expect([input.value, input.selectionStart]).toEqual(['6,5', 3])
    expect(wrapper.find('[role="alert"]').text()).toBe('Chỉ được nhập chữ số (dùng dấu phẩy cho phần thập phân)')
    type(input, '6,5,')
    await wrapper.vm.$nextTick()
    expect(wrapper.find('[role="alert"]').text()).toBe('Chỉ được có một dấu phẩy thập phân')
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
    type(input, '6,55')
    await wrapper.vm.$nextTick()
    expect(wrapper.find('[role="alert"]').exists()).toBe(false)
    wrapper.unmount()
  })

  it('a whole-number field refuses a decimal with the rule text it is given', async () => {
    const rule = 'Vui lòng nhập thời lượng hợp lệ (số phút nguyên, lớn hơn 0).'
    const wrapper = mount(AppNumberField, { props: { modelValue: 30, whole: true, wholeMessage: rule } })
    const input = wrapper.find('input').element
    expect(input.inputMode).toBe('numeric')
    type(input, '30,5')
    await wrapper.vm.$nextTick()
    expect(input.value).toBe('30')
    expect(wrapper.find('[role="alert"]').text()).toBe(rule)
  })

  it('a value set from outside replaces the text; its own value does not', async () => {
    const wrapper = mount(AppNumberField, { props: { modelValue: null } })
    const input = wrapper.find('input').element
    type(input, '6,')
    await wrapper.setProps({ modelValue: 6 })
    expect(input.value).toBe('6,')
    await wrapper.setProps({ modelValue: null })
    expect(input.value).toBe('')
    await wrapper.setProps({ modelValue: 3.9000000000000004 })
    expect(input.value).toBe('3,9')
  })
})
