import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import AppAvatar from './AppAvatar.vue'
import AppButton from './AppButton.vue'
import AppCard from './AppCard.vue'
import AppIconButton from './AppIconButton.vue'
import AppSwitch from './AppSwitch.vue'
import { avatarLetter } from './avatar'

describe('AppAvatar', () => {
  it.each([
    ['  ánh ', '?', 'Á'],
    ['', '?', '?'],
    [null, 'U', 'U'],
    ['đức', '?', 'Đ'],
  ])('letter of %j (fallback %s) is %s', (name, fallback, letter) => {
    expect(avatarLetter(name, fallback)).toBe(letter)
  })

  it('falls back to the letter when the picture fails, and tries a new src again', async () => {
    const wrapper = mount(AppAvatar, { props: { src: '/a.png', name: 'lan' } })
    await wrapper.find('img').trigger('error')
    expect([wrapper.find('img').exists(), wrapper.text()]).toEqual([false, 'L'])
    await wrapper.setProps({ src: '/b.png' })
    expect(wrapper.find('img').attributes('src')).toBe('/b.png')
  })
})

describe('buttons and switch', () => {
  it('a loading button is disabled and shows a spinner instead of its icon', () => {
    const wrapper = mount(AppButton, { props: { loading: true, icon: 'floppy-disk' }, slots: { default: 'Lưu' } })
    expect(wrapper.attributes('disabled')).toBeDefined()
    expect(wrapper.find('.fa-spinner').exists()).toBe(true)
    expect(wrapper.find('.fa-floppy-disk').exists()).toBe(false)
  })

  it('an icon button is named by its tooltip and shows no tooltip while disabled', async () => {
    const wrapper = mount(AppIconButton, { props: { icon: 'pen', tooltip: 'Sửa', disabled: true } })
    expect(wrapper.find('button').attributes('aria-label')).toBe('Sửa')
    await wrapper.trigger('mouseenter')
    expect(wrapper.find('[role="tooltip"]').exists()).toBe(false)
    await wrapper.setProps({ disabled: false })
    await wrapper.trigger('mouseenter')
    expect(wrapper.find('[role="tooltip"]').text()).toBe('Sửa')
  })

  it('the switch flips its value unless disabled', async () => {
    const wrapper = mount(AppSwitch, { props: { modelValue: false, label: 'Bật' } })
    await wrapper.find('button').trigger('click')
    await wrapper.setProps({ disabled: true })
    await wrapper.find('button').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([[true]])
  })
})

describe('AppCard stat mode', () => {
  it.each([
    ['up', 'up', '↑ 12%', 'text-green-700'] as const,
    ['down', 'up', '↓ 3%', 'text-red-600'] as const,
    ['up', 'down', '↑ 100%', 'text-red-600'] as const,
    ['down', 'down', '↓ 50%', 'text-green-700'] as const,
  ])('trend %s where %s is good news', (direction, better, text, colour) => {
    const wrapper = mount(AppCard, {
      props: { stat: true, label: 'Lịch hẹn', value: 42, trend: text.slice(2), trendLabel: 'so với tháng trước', trendDirection: direction, trendBetter: better },
    })
    const trend = wrapper.find(`.${colour}`)
    expect(trend.text()).toBe(text)
    expect(wrapper.text()).toContain('Lịch hẹn42')
  })

  it('no trend, no arrow', () => {
    const wrapper = mount(AppCard, { props: { stat: true, label: 'Khách', value: 7 } })
    expect(wrapper.text()).not.toMatch(/[↑↓]/)
  })
})
