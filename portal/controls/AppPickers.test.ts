import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import AppDatepicker from './AppDatepicker.vue'
import AppTimepicker from './AppTimepicker.vue'

let wrapper: VueWrapper | undefined
afterEach(() => wrapper?.unmount())

const day = (w: VueWrapper, n: number) => w.find(`button[data-day="${n}"]`)

describe('AppDatepicker', () => {
  it('range: 10 then 5 emits [10] then [5, 10] and closes; the model drives the trigger', async () => {
    wrapper = mount(AppDatepicker, {
      props: { modelValue: [null, null], 'onUpdate:modelValue': (v: unknown) => wrapper!.setProps({ modelValue: v }) },
      attachTo: document.body,
    })
    expect(wrapper.find('button').text()).toBe('Chọn khoảng ngày')
    await wrapper.setProps({ modelValue: [new Date(2025, 2, 20), null] })
    await wrapper.find('button').trigger('click')
    expect(wrapper.find('[data-month-title]').text()).toBe('Tháng 3, 2025')
    expect(wrapper.findAll('th').map((h) => h.text())).toEqual(['CN', 'T2', 'T3', 'T4', 'T5', 'T6', 'T7'])
    await wrapper.setProps({ modelValue: [null, null] })
    await day(wrapper, 10).trigger('click')
    await day(wrapper, 5).trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([
      [[new Date(2025, 2, 10), null]],
      [[new Date(2025, 2, 5), new Date(2025, 2, 10)]],
    ])
    expect(wrapper.find('[role="dialog"]').exists()).toBe(false)
    expect(wrapper.find('button').text()).toBe('05/03/2025 - 10/03/2025')
  })

  it('single: days before minDate are disabled; a press emits local midnight and closes', async () => {
    wrapper = mount(AppDatepicker, {
      props: { mode: 'single', modelValue: new Date(2025, 6, 7, 15, 0), minDate: new Date(2025, 6, 5, 23, 0) },
      attachTo: document.body,
    })
    expect(wrapper.find('button').text()).toBe('07/07/2025')
    await wrapper.find('button').trigger('click')
    expect([4, 5].map((n) => day(wrapper!, n).attributes('disabled') !== undefined)).toEqual([true, false])
    await wrapper.find('[aria-label="Tháng sau"]').trigger('click')
    expect(wrapper.find('[data-month-title]').text()).toBe('Tháng 8, 2025')
    await day(wrapper, 1).trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([[new Date(2025, 7, 1)]])
    expect(wrapper.find('[role="dialog"]').exists()).toBe(false)
  })

  it('arrow keys walk the days across the month edge', async () => {
    wrapper = mount(AppDatepicker, { props: { mode: 'single', modelValue: new Date(2025, 2, 30) }, attachTo: document.body })
    await wrapper.find('button').trigger('click')
    expect(document.activeElement).toBe(day(wrapper, 30).element)
    await day(wrapper, 30).trigger('keydown', { key: 'ArrowDown' })
    await wrapper.vm.$nextTick()
    expect(wrapper.find('[data-month-title]').text()).toBe('Tháng 4, 2025')
    expect(document.activeElement).toBe(day(wrapper, 6).element)
    await day(wrapper, 6).trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([[new Date(2025, 3, 6)]])
  })
})

describe('AppDatepicker jumps', () => {
  it('reaches a birthday years back through the header, and refuses days after maxDate', async () => {
    const today = new Date(2026, 11, 15)
    wrapper = mount(AppDatepicker, { props: { mode: 'single', modelValue: null, maxDate: today }, attachTo: document.body })
    await wrapper.find('button').trigger('click')
    const title = () => wrapper!.find('[data-month-title]')
    await title().trigger('click')
    expect(title().text()).toMatch(/^\d{4}$/)
    await title().trigger('click')
    await wrapper.find('[aria-label="12 năm trước"]').trigger('click')
    const year = Number(wrapper.find('[data-year]').attributes('data-year'))
    expect(new Date().getFullYear() - year).toBeGreaterThan(12)
    await wrapper.find(`[data-year="${year}"]`).trigger('click')
    expect(title().text()).toBe(String(year))
    await wrapper.find('[data-month="4"]').trigger('click')
    expect(title().text()).toBe(`Tháng 4, ${year}`)
    await day(wrapper, 12).trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([[new Date(year, 3, 12)]])

    await wrapper.setProps({ modelValue: new Date(2026, 11, 10) })
    await wrapper.find('button').trigger('click')
    expect([15, 16].map((n) => day(wrapper!, n).attributes('disabled') !== undefined)).toEqual([false, true])
    await title().trigger('click')
    await wrapper.find('[aria-label="Năm sau"]').trigger('click')
    expect(wrapper.find('[data-month="1"]').attributes('disabled')).toBeDefined()
  })
})

describe('AppTimepicker', () => {
  it('on an empty value opens on 08:00; pressing hour 10 emits 10:00 and stays open', async () => {
    wrapper = mount(AppTimepicker, { props: { modelValue: '' }, attachTo: document.body })
    expect(wrapper.find('button').text()).toBe('00:00')
    await wrapper.find('button').trigger('click')
    expect(wrapper.findAll('[aria-pressed="true"]').map((b) => b.text())).toEqual(['08', '00'])
    await wrapper.find('[data-column="hour"] [data-value="10"]').trigger('click')
    await wrapper.find('[data-column="minute"] [data-value="45"]').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([['10:00'], ['10:45']])
    expect(wrapper.find('[role="dialog"]').exists()).toBe(true)
  })

  it('opens with the chosen entries in the middle of their columns, gaps between entries counted', async () => {
    // Entries 32 px high with 2 px between them, columns 224 px high: laid out by hand, jsdom has no layout.
    const rect = (top: number) => ({ top, bottom: top + 32, left: 0, right: 0, width: 0, height: 32, x: 0, y: top, toJSON: () => ({}) })
    const restore = [
      vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
        const value = this.dataset.value
        const column = this.closest<HTMLElement>('[data-column]')
        return rect(value !== undefined && column ? Number(value) * 34 - column.scrollTop : 0) as DOMRect
      }),
      vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(32),
      vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(224),
    ]
    wrapper = mount(AppTimepicker, { props: { modelValue: '14:45' }, attachTo: document.body })
    await wrapper.find('button').trigger('click')
    await wrapper.vm.$nextTick()
    const scroll = (column: string) => (wrapper!.find(`[data-column="${column}"]`).element as HTMLElement).scrollTop
    expect([scroll('hour'), scroll('minute')]).toEqual([14 * 34 - 96, 45 * 34 - 96])
    restore.forEach((spy) => spy.mockRestore())
  })

  it('arrow keys step a column with wrap-around', async () => {
    wrapper = mount(AppTimepicker, { props: { modelValue: '23:59' }, attachTo: document.body })
    await wrapper.find('button').trigger('click')
    await wrapper.find('[data-column="hour"]').trigger('keydown', { key: 'ArrowDown' })
    await wrapper.find('[data-column="minute"]').trigger('keydown', { key: 'ArrowUp' })
    expect(wrapper.emitted('update:modelValue')).toEqual([['00:59'], ['00:58']])
  })
})
