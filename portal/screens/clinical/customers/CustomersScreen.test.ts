import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import type { OperationMock } from '@/core/api/fakeApi'
import { SnackbarService } from '@/core/services/snackbar'
import { mountScreen as mountWith, useScreenHarness } from '@/core/testing/screenHarness'
import CustomersScreen from './CustomersScreen.vue'

useScreenHarness()
let getProviderCustomers: OperationMock<'provider', 'getProviderCustomers'>

const ann = { id: 'c1', fullName: 'Trần An', phone: null, email: null, status: 'UNCLAIMED', pets: [] }

beforeEach(() => {
  getProviderCustomers = vi.fn(async () => ({ items: [ann], totalElements: 31 }))
})

async function mountScreen() {
  const { wrapper, router } = await mountWith(CustomersScreen, {
    api: { provider: { getProviderCustomers } },
    route: { path: '/customers', others: ['/customers/:id'] },
  })
  return { w: wrapper, router: router! }
}

async function chooseStatus(w: VueWrapper, label: string) {
  await w.find('[aria-haspopup="listbox"]').trigger('click')
  await flushPromises()
  const option = [...document.querySelectorAll('[role="option"]')].find((o) => o.textContent?.trim() === label) as HTMLElement
  option.click()
  await flushPromises()
}

describe('CustomersScreen', () => {
  it('loads page 1 and shows the cells with their fallbacks', async () => {
    const { w } = await mountScreen()
    expect(getProviderCustomers).toHaveBeenCalledWith({ search: undefined, unclaimedOnly: undefined, page: 0, size: 10 })
    const cells = w.findAll('tbody td').map((td) => td.text())
    expect(cells.slice(0, 6)).toEqual(['TTrần An', 'N/A', '—', '0 thú cưng', '0 lượt', 'Chưa kích hoạt'])
    expect(w.text()).toContain('31')
  })

  it('sends one request per typing pause, with the last keyword and page 0', async () => {
    vi.useFakeTimers()
    const { w } = await mountScreen()
    getProviderCustomers.mockClear()
    const field = w.find('input[placeholder="Tên hoặc số điện thoại..."]')
    await field.setValue('Mi')
    vi.advanceTimersByTime(300)
    await field.setValue('Min ')
    vi.advanceTimersByTime(399)
    expect(getProviderCustomers).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(getProviderCustomers.mock.calls).toEqual([[{ search: 'Min', unclaimedOnly: undefined, page: 0, size: 10 }]])
  })

  it('maps the status filter to unclaimedOnly and keeps the filters for the next visit', async () => {
    const first = await mountScreen()
    await chooseStatus(first.w, 'Đã kích hoạt')
    expect(getProviderCustomers).toHaveBeenLastCalledWith({ search: undefined, unclaimedOnly: false, page: 0, size: 10 })
    await chooseStatus(first.w, 'Chưa kích hoạt')
    expect(getProviderCustomers).toHaveBeenLastCalledWith({ search: undefined, unclaimedOnly: true, page: 0, size: 10 })
    first.w.unmount()

    const again = await mountScreen()
    expect(getProviderCustomers).toHaveBeenLastCalledWith({ search: undefined, unclaimedOnly: true, page: 0, size: 10 })
    await chooseStatus(again.w, 'Tất cả')
    expect(getProviderCustomers).toHaveBeenLastCalledWith({ search: undefined, unclaimedOnly: undefined, page: 0, size: 10 })
  })

  it('counts the rows when the total is missing and keeps them when a reload fails', async () => {
    getProviderCustomers.mockResolvedValueOnce({ items: [ann, { ...ann, id: 'c2' }] })
    const { w } = await mountScreen()
    expect(w.text()).toContain('Hiển thị')
    expect(w.findAll('tbody tr')).toHaveLength(2)
    expect(w.text()).toMatch(/của\s*2\s*kết quả/)
    getProviderCustomers.mockRejectedValueOnce(new Error('offline'))
    await chooseStatus(w, 'Chưa kích hoạt')
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải danh sách khách hàng')
    expect(w.findAll('tbody tr')).toHaveLength(2)
    expect(w.find('[data-testid="load-failed"]').text()).toContain('Thử lại')
  })

  it('shows a failed first load as a failure, never as "no results", and retries it', async () => {
    getProviderCustomers.mockRejectedValueOnce(new Error('offline'))
    const { w } = await mountScreen()
    expect(w.text()).not.toContain('Không tìm thấy kết quả nào.')
    expect(w.find('table').exists()).toBe(false)
    await w.find('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(getProviderCustomers).toHaveBeenCalledTimes(2)
    expect(w.find('[data-testid="load-failed"]').exists()).toBe(false)
    expect(w.findAll('tbody tr')).toHaveLength(1)
  })
})
