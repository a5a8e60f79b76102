import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import AppComboBox from './AppComboBox.vue'
import AppDropdown from './AppDropdown.vue'

const units = [
  { label: 'vaccine', value: 'VAC' },
  { label: 'Hộp', value: 'BOX' },
  { label: 'Viên', value: 'PILL' },
]

let wrapper: VueWrapper | undefined
afterEach(() => wrapper?.unmount())

async function openCombo(props: Record<string, unknown>) {
  wrapper = mount(AppComboBox, { props: { options: units, ...props }, attachTo: document.body })
  await wrapper.find('[role="combobox"]').trigger('click')
  return wrapper
}

const rowTexts = (w: VueWrapper) => w.findAll('[role="option"]').map((r) => r.text())

describe('AppComboBox', () => {
  it('focuses an empty search box on opening', async () => {
    const w = await openCombo({ modelValue: null })
    const box = w.find('input').element
    expect(document.activeElement).toBe(box)
    expect(box.placeholder).toBe('Tìm kiếm hoặc nhập mới...')
  })

  it('offers no free-entry row for Vaccine when vaccine exists', async () => {
    const w = await openCombo({ modelValue: null })
    await w.find('input').setValue('Vaccine')
    expect(rowTexts(w)).toEqual(['vaccine'])
  })

  it('Enter with exactly one listed option chooses it and closes', async () => {
    const w = await openCombo({ modelValue: null })
    await w.find('input').setValue('hop')
    await w.find('input').trigger('keydown', { key: 'Enter' })
    expect(w.emitted('update:modelValue')).toEqual([['BOX']])
    expect(w.find('[role="listbox"]').exists()).toBe(false)
  })

  it('Enter takes the highlighted first match over adding the typed text', async () => {
    const suppliers = [
      { label: 'Công ty TNHH Dược Thú y Sài Gòn', value: 'sg' },
      { label: 'Công ty TNHH Dược Thú y Hà Nội', value: 'hn' },
    ]
    const w = await openCombo({ modelValue: null, options: suppliers })
    await w.find('input').setValue('Hà Nội')
    expect(rowTexts(w)).toEqual(['Công ty TNHH Dược Thú y Hà Nội', 'Thêm "Hà Nội"'])
    expect(w.find('[data-active="true"]').text()).toBe('Công ty TNHH Dược Thú y Hà Nội')
    await w.find('input').trigger('keydown', { key: 'Enter' })
    expect(w.emitted('update:modelValue')).toEqual([['hn']])
  })

  it('Enter adds typed text; in multiple mode the search clears and the panel stays', async () => {
    const w = await openCombo({ modelValue: ['PILL'], multiple: true })
    expect(rowTexts(w)).toEqual(['vaccine', 'Hộp'])
    await w.find('input').setValue('  Lọ ')
    expect(rowTexts(w)).toEqual(['Thêm "Lọ"'])
    await w.find('input').trigger('keydown', { key: 'Enter' })
    expect(w.emitted('update:modelValue')).toEqual([[['PILL', 'Lọ']]])
    expect((w.find('input').element as HTMLInputElement).value).toBe('')
    expect(document.activeElement).toBe(w.find('input').element)
  })

  it('shows a typed single value as typed and chips that remove themselves', async () => {
    wrapper = mount(AppComboBox, { props: { options: units, modelValue: 'Lọ' } })
    expect(wrapper.find('[role="combobox"]').text()).toBe('Lọ')
    wrapper.unmount()
    wrapper = mount(AppComboBox, { props: { options: units, modelValue: ['BOX', 'Lọ'], multiple: true } })
    await wrapper.find('button[aria-label="Bỏ Hộp"]').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([[['Lọ']]])
    expect(wrapper.find('[role="listbox"]').exists()).toBe(false)
  })

  it('arrow keys pick a row and Escape closes back to the trigger', async () => {
    const w = await openCombo({ modelValue: null })
    const box = w.find('input')
    await box.trigger('keydown', { key: 'ArrowDown' })
    await box.trigger('keydown', { key: 'ArrowDown' })
    await box.trigger('keydown', { key: 'Enter' })
    expect(w.emitted('update:modelValue')).toEqual([['BOX']])
    await w.find('[role="combobox"]').trigger('click')
    await w.find('input').trigger('keydown', { key: 'Escape' })
    expect(w.find('[role="listbox"]').exists()).toBe(false)
    expect(document.activeElement).toBe(w.find('[role="combobox"]').element)
  })

  it('closes on a press outside', async () => {
    const w = await openCombo({ modelValue: null })
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }))
    await w.vm.$nextTick()
    expect(w.find('[role="listbox"]').exists()).toBe(false)
  })
})

describe('AppDropdown', () => {
  it('shows chosen labels in option order; choosing toggles and stays open', async () => {
    wrapper = mount(AppDropdown, { props: { options: units, modelValue: ['PILL', 'VAC'], multiple: true, placeholder: 'Chọn' }, attachTo: document.body })
    expect(wrapper.find('button').text()).toBe('vaccine, Viên')
    await wrapper.find('button').trigger('click')
    await wrapper.findAll('[role="option"]')[0]!.trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([[['PILL']]])
    expect(wrapper.find('[role="listbox"]').exists()).toBe(true)
  })

  it('single choice emits and closes; empty search result reads as not found', async () => {
    wrapper = mount(AppDropdown, { props: { options: units, modelValue: 'X', searchable: true, placeholder: 'Chọn đơn vị' }, attachTo: document.body })
    expect(wrapper.find('button').text()).toBe('Chọn đơn vị')
    await wrapper.find('button').trigger('click')
    expect(document.activeElement).toBe(wrapper.find('input[placeholder="Tìm kiếm..."]').element)
    await wrapper.find('input').setValue('zz')
    expect(wrapper.find('[role="listbox"]').text()).toBe('Không tìm thấy kết quả')
    await wrapper.find('input').setValue('vien')
    await wrapper.find('input').trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('update:modelValue')).toEqual([['PILL']])
    expect(wrapper.find('[role="listbox"]').exists()).toBe(false)
  })

  it('reopening after a search highlights the chosen option, so Enter keeps it', async () => {
    wrapper = mount(AppDropdown, {
      props: { options: units, modelValue: 'BOX', searchable: true, 'onUpdate:modelValue': (v: unknown) => wrapper!.setProps({ modelValue: v }) },
      attachTo: document.body,
    })
    await wrapper.find('button').trigger('click')
    await wrapper.find('input').setValue('vien')
    await wrapper.find('input').trigger('keydown', { key: 'Enter' })
    await wrapper.find('button').trigger('click')
    expect(wrapper.find('[data-active="true"]').text()).toBe('Viên')
    await wrapper.find('input').trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('update:modelValue')).toEqual([['PILL'], ['PILL']])
  })

  it('an empty option list reads "Không có lựa chọn"', async () => {
    wrapper = mount(AppDropdown, { props: { options: [] }, attachTo: document.body })
    await wrapper.find('button').trigger('click')
    expect(wrapper.find('[role="listbox"]').text()).toBe('Không có lựa chọn')
  })
})
