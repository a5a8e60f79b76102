import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { GroupMocks } from '@/core/api/fakeApi'
import type { Service } from '@/core/api/types'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore } from '@/core/session'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import ServicesScreen from './ServicesScreen.vue'

useScreenHarness()

const checkup: Service = {
  serviceId: 's1', providerServiceId: 'ps1', name: 'Khám tổng quát', category: 'CHECKUP', configured: true, custom: false,
  price: 150000, priceType: 'FIXED', durationMinutes: 30, commissionRate: 0.1, isActive: true,
}
let provider: GroupMocks<'provider'>

function signInAs(staffRole: string) {
  const session = useSessionStore()
  session.setCurrentProviderId('c1')
  session.setUser({ fullName: 'A', email: 'a@demo.test', providers: [{ providerId: 'c1', providerName: 'Ánh Dương', staffRole }] })
}

beforeEach(() => {
  localStorage.clear()
  provider = {
    getProviderServices: vi.fn(async () => [{ ...checkup }]),
    setProviderServiceStatus: vi.fn(async () => undefined),
  }
})

async function open() {
  return (await mountScreen(ServicesScreen, { api: { provider } })).wrapper
}

describe('ServicesScreen', () => {
  it('switches at once and puts the old value back when the server refuses', async () => {
    signInAs('OWNER')
    const wrapper = await open()
    const statusSwitch = () => wrapper.get('[data-testid="service-table"] [role="switch"]')
    expect(wrapper.text()).toContain('150.000đ')

    let refuse!: (error: Error) => void
    provider.setProviderServiceStatus!.mockImplementationOnce(() => new Promise((_, reject) => { refuse = reject }))
    await statusSwitch().trigger('click')
    expect(statusSwitch().attributes('aria-checked')).toBe('false')
    expect(provider.setProviderServiceStatus).toHaveBeenCalledWith('ps1', false)
    refuse(new Error('403'))
    await flushPromises()
    expect(statusSwitch().attributes('aria-checked')).toBe('true')
    expect(SnackbarService.error).toHaveBeenCalledWith('Cập nhật trạng thái thất bại')

    await statusSwitch().trigger('click')
    await flushPromises()
    expect(statusSwitch().attributes('aria-checked')).toBe('false')
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã tắt dịch vụ')
    expect(provider.getProviderServices).toHaveBeenCalledOnce()
  })

  it('keeps the dialog and its input when a new service cannot be saved', async () => {
    signInAs('OWNER')
    provider.createCustomProviderService = vi.fn()
      .mockRejectedValueOnce(new Error('500'))
      .mockResolvedValueOnce({})
    const wrapper = await open()
    await wrapper.findAll('button').find((b) => b.text() === 'Thêm dịch vụ')!.trigger('click')
    await flushPromises()
    const field = (name: string) => document.querySelector(`[role="dialog"] [name="${name}"]`) as HTMLInputElement
    for (const [name, value] of [['serviceName', 'Cắt móng'], ['price', '80000'], ['durationMinutes', '15'], ['durationMinutes', '15,5'], ['commission', '2,5']]) {
      field(name).value = value
      field(name).dispatchEvent(new Event('input'))
    }
    await flushPromises()
    expect(field('durationMinutes').value).toBe('15')
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain('Vui lòng nhập thời lượng hợp lệ (số phút nguyên, lớn hơn 0).')
    const confirm = () => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent?.trim() === 'Lưu') as HTMLElement
    confirm().click()
    await flushPromises()
    expect(SnackbarService.error).toHaveBeenCalledWith('Lưu dịch vụ thất bại')
    expect(field('serviceName').value).toBe('Cắt móng')

    confirm().click()
    await flushPromises()
    expect(provider.createCustomProviderService).toHaveBeenLastCalledWith(expect.objectContaining({ name: 'Cắt móng', price: 80000, durationMinutes: 15, commissionRate: 0.025 }))
    expect(SnackbarService.success).toHaveBeenCalledWith('Thêm dịch vụ thành công')
    expect(provider.getProviderServices).toHaveBeenCalledTimes(2)
  })

  it('shows a list that cannot be loaded as a failure, not as an empty table, and retries', async () => {
    signInAs('OWNER')
    provider.getProviderServices!.mockRejectedValueOnce(new Error('offline'))
    const wrapper = await open()
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải danh sách dịch vụ')
    expect(wrapper.find('[data-testid="service-table"]').exists()).toBe(false)
    await wrapper.get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-testid="service-table"]').text()).toContain('Khám tổng quát')
  })

  it('puts the caret in the first refused field of the service form', async () => {
    signInAs('OWNER')
    const wrapper = await open()
    await wrapper.findAll('button').find((b) => b.text() === 'Thêm dịch vụ')!.trigger('click')
    await flushPromises()
    ;([...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent?.trim() === 'Lưu') as HTMLElement).click()
    await flushPromises()
    expect((document.activeElement as HTMLInputElement).name).toBe('serviceName')
  })

  it('offers others the list without any way to change it', async () => {
    signInAs('VET')
    const wrapper = await open()
    expect(wrapper.get('[role="switch"]').attributes('disabled')).toBeDefined()
    expect(wrapper.findAll('button').map((b) => b.text())).not.toContain('Thêm dịch vụ')
    expect(wrapper.text()).not.toContain('Hành động')
  })
})
