import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { effectScope } from 'vue'
import { setApi } from '@/core/api'
import { fakeApi, type OperationMock } from '@/core/api/fakeApi'
import type { Customer, Page } from '@/core/api/types'
import CustomerPicker from './CustomerPicker.vue'
import { CUSTOMER_SEARCH_DELAY_MS, useCustomerSearch } from './useCustomerSearch'

const customer = (id: string, fullName: string, phone: string | null = null) =>
  ({ id, fullName, phone, email: null, status: 'CLAIMED', pets: [] }) as unknown as Customer

/** Answers held back until the test lets each one go, so the order of arrival can be chosen. */
function heldAnswers() {
  const waiting: { search: string | undefined; settle: (page: Page<Customer> | Error) => void }[] = []
  const getProviderCustomers: OperationMock<'provider', 'getProviderCustomers'> = vi.fn((query = {}) => new Promise((resolve, reject) => {
    waiting.push({ search: query.search, settle: (answer) => (answer instanceof Error ? reject(answer) : resolve(answer)) })
  }))
  setApi(fakeApi({ provider: { getProviderCustomers } }))
  return { getProviderCustomers, waiting }
}

let scope = effectScope()
beforeEach(() => {
  vi.useFakeTimers()
  scope = effectScope()
})
afterEach(() => {
  scope.stop()
  setApi(undefined)
  vi.useRealTimers()
})

describe('useCustomerSearch', () => {
  it('asks once per pause in typing, a short page, and an empty text at once', async () => {
    const { getProviderCustomers } = heldAnswers()
    const found = scope.run(() => useCustomerSearch())!
    found.search('')
    expect(getProviderCustomers).toHaveBeenLastCalledWith({ search: undefined, page: 0, size: 10 })
    for (const text of ['n', 'ng', 'nguyen', 'nguyen v']) found.search(text)
    expect(found.loading.value).toBe(true)
    vi.advanceTimersByTime(CUSTOMER_SEARCH_DELAY_MS - 1)
    expect(getProviderCustomers).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(1)
    expect(getProviderCustomers).toHaveBeenCalledTimes(2)
    expect(getProviderCustomers).toHaveBeenLastCalledWith({ search: 'nguyen v', page: 0, size: 10 })
  })

  it('keeps only the latest answer, whatever order the answers arrive in', async () => {
    const { waiting } = heldAnswers()
    const found = scope.run(() => useCustomerSearch())!
    found.search('le')
    vi.runAllTimers()
    found.search('le thi')
    vi.runAllTimers()
    waiting[1]!.settle({ items: [customer('c2', 'Lê Thị Hoa')], totalElements: 1 })
    await flushPromises()
    waiting[0]!.settle({ items: [customer('c1', 'Lê Văn Nam')], totalElements: 40 })
    await flushPromises()
    expect(found.customers.value.map((c) => c.fullName)).toEqual(['Lê Thị Hoa'])
    expect(found.total.value).toBe(1)
  })

  it.each([
    ['on its way', () => undefined, { loading: true, failed: false, names: [] as string[] }],
    ['failed', (s: { settle: (a: Error) => void }) => s.settle(new Error('offline')), { loading: false, failed: true, names: [] }],
    ['answered empty', (s: { settle: (a: Page<Customer>) => void }) => s.settle({ items: [], totalElements: 0 }), { loading: false, failed: false, names: [] }],
  ])('tells loading, failed and empty apart: %s', async (_name, settle, expected) => {
    const { waiting } = heldAnswers()
    const found = scope.run(() => useCustomerSearch())!
    found.search('đặng')
    vi.runAllTimers()
    settle(waiting[0] as never)
    await flushPromises()
    expect({ loading: found.loading.value, failed: found.failed.value, names: found.customers.value.map((c) => c.fullName) }).toEqual(expected)
  })

  it('asks again at once after a failure', async () => {
    const { getProviderCustomers, waiting } = heldAnswers()
    const found = scope.run(() => useCustomerSearch())!
    found.search('09')
    vi.runAllTimers()
    waiting[0]!.settle(new Error('offline'))
    await flushPromises()
    void found.retry()
    expect(getProviderCustomers).toHaveBeenCalledTimes(2)
    expect(getProviderCustomers).toHaveBeenLastCalledWith({ search: '09', page: 0, size: 10 })
    waiting[1]!.settle({ items: [customer('c9', 'Vũ Minh', '0912 345 678')], totalElements: 1 })
    await flushPromises()
    expect(found.failed.value).toBe(false)
    expect(found.customers.value).toHaveLength(1)
  })

  it('sends nothing once its owner is gone', () => {
    const { getProviderCustomers } = heldAnswers()
    const found = scope.run(() => useCustomerSearch())!
    found.search('hoang')
    scope.stop()
    vi.runAllTimers()
    expect(getProviderCustomers).not.toHaveBeenCalled()
  })
})

describe('CustomerPicker', () => {
  let wrapper: VueWrapper | undefined
  afterEach(() => {
    wrapper?.unmount()
    document.body.innerHTML = ''
  })

  const rows = () => [...document.querySelectorAll('[role="listbox"] li')].map((li) => li.textContent?.trim())

  it('lists the service\'s answer with the leading option, says how many more, and keeps the chosen label', async () => {
    const { waiting } = heldAnswers()
    wrapper = mount(CustomerPicker, {
      props: { modelValue: '', leading: { label: 'Tất cả khách hàng', value: '' }, placeholder: 'Tất cả khách hàng' },
      attachTo: document.body,
    })
    await wrapper.find('button').trigger('click')
    expect(rows()).toEqual(['Tất cả khách hàng', 'Đang tải...'])
    waiting[0]!.settle({ items: [customer('c1', 'Phạm Thu', '0901')], totalElements: 1234 })
    await flushPromises()
    expect(rows()).toEqual(['Tất cả khách hàng', 'Phạm Thu - 0901'])
    expect(document.body.textContent).toContain('Còn 1.233 khách hàng khác')

    await wrapper.find('input').setValue('zzz')
    vi.runAllTimers()
    waiting[1]!.settle({ items: [], totalElements: 0 })
    await flushPromises()
    expect(rows()).toEqual(['Không tìm thấy kết quả'])

    await wrapper.setProps({ modelValue: 'c1' })
    expect(wrapper.find('button').text()).toBe('Phạm Thu - 0901')
  })

  it('shows a failure with "Thử lại", which asks again', async () => {
    const { getProviderCustomers, waiting } = heldAnswers()
    wrapper = mount(CustomerPicker, { props: { modelValue: null }, attachTo: document.body })
    await wrapper.find('button').trigger('click')
    waiting[0]!.settle(new Error('offline'))
    await flushPromises()
    expect(rows()).toEqual(['Không tải được danh sáchThử lại'])
    const retry = [...document.querySelectorAll('[role="alert"] button')][0] as HTMLButtonElement
    retry.click()
    expect(getProviderCustomers).toHaveBeenCalledTimes(2)
  })
})
