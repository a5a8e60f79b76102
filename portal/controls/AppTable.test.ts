import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import AppPagination from './AppPagination.vue'
import AppTable from './AppTable.vue'

const headers = [
  { key: 'name', label: 'Tên', sortable: true },
  { key: 'price', label: 'Giá', align: 'right' as const, sortable: true },
  { key: 'note', label: 'Ghi chú' },
]
const items = [{ id: 1, name: 'Khám', price: 100000, note: null }, { id: 2, name: 'Tiêm', price: 50000, note: 'x' }]

describe('AppTable', () => {
  it('emits sort on header presses without reordering; flips on the same column', async () => {
    const wrapper = mount(AppTable, { props: { headers, items } })
    const buttons = wrapper.findAll('th button')
    await buttons[0]!.trigger('click')
    await buttons[0]!.trigger('click')
    await buttons[1]!.trigger('click')
    expect(wrapper.emitted('sort')).toEqual([[{ key: 'name', dir: 'asc' }], [{ key: 'name', dir: 'desc' }], [{ key: 'price', dir: 'asc' }]])
    expect(wrapper.findAll('tbody tr').map((r) => r.find('td').text())).toEqual(['Khám', 'Tiêm'])
    expect(wrapper.find('[data-sort-icon]').attributes('data-sort-icon')).toBe('asc')
  })

  it('renders fields by key, a supplied cell slot, and no pager without a total', () => {
    const wrapper = mount(AppTable, {
      props: { headers, items },
      slots: { 'cell-price': '<template #cell-price="{ value }">{{ value }} đ</template>' },
    })
    expect(wrapper.findAll('tbody tr')[0]!.findAll('td').map((c) => c.text())).toEqual(['Khám', '100000 đ', ''])
    expect(wrapper.findComponent(AppPagination).exists()).toBe(false)
  })

  it.each([
    [{ loading: true, items }, 'Đang tải dữ liệu...'],
    [{ items: [] }, 'Không tìm thấy kết quả nào.'],
  ])('body row %#', (props, text) => {
    const wrapper = mount(AppTable, { props: { headers, ...props } })
    expect(wrapper.findAll('tbody tr')).toHaveLength(1)
    expect(wrapper.find('tbody').text()).toBe(text)
  })
})

describe('AppPagination', () => {
  const pageTexts = (w: ReturnType<typeof mount>) => w.findAll('[data-page], nav span').map((b) => b.text())

  it('20 pages on page 10: no page marked; pressing a page emits it', async () => {
    const wrapper = mount(AppPagination, { props: { page: 10, pageSize: 10, total: 200 } })
    expect(pageTexts(wrapper)).toEqual(['1', '2', '3', '4', '5', '...', '20'])
    expect(wrapper.find('[aria-current="page"]').exists()).toBe(false)
    await wrapper.findAll('[data-page]')[5]!.trigger('click')
    await wrapper.find('[aria-label="Trang trước"]').trigger('click')
    expect(wrapper.emitted('update:page')).toEqual([[20], [9]])
  })

  it('a total of 0: rows 0 - 0, one page, both arrows disabled', () => {
    const wrapper = mount(AppPagination, { props: { page: 1, pageSize: 10, total: 0 } })
    expect(wrapper.find('[data-rows]').text()).toBe('Hiển thị 0 - 0 của 0 kết quả')
    expect(pageTexts(wrapper)).toEqual(['1'])
    expect(['Trang trước', 'Trang sau'].map((l) => wrapper.find(`[aria-label="${l}"]`).attributes('disabled'))).toEqual(['', ''])
  })

  it('pressing the current page emits nothing; the size selector emits a number', async () => {
    const wrapper = mount(AppTable, { props: { headers, items, total: 45, page: 3, pageSize: 20 } })
    await wrapper.find('[aria-current="page"]').trigger('click')
    expect(wrapper.find('[data-rows]').text()).toBe('Hiển thị 41 - 45 của 45 kết quả')
    expect(wrapper.findAll('option').map((o) => o.text())).toEqual(['5 / trang', '10 / trang', '20 / trang', '30 / trang'])
    await wrapper.find('select').setValue('30')
    expect(wrapper.emitted('update:page')).toBeUndefined()
    expect(wrapper.emitted('update:pageSize')).toEqual([[30]])
  })
})
