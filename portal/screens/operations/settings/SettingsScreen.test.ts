import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { ApiError } from '@/core/api'
import type { GroupMocks } from '@/core/api/fakeApi'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore } from '@/core/session'
import { clinicProfile } from '@/core/frame/clinicProfile'
import { mountScreen as mountWith, useScreenHarness } from '@/core/testing/screenHarness'
import SettingsScreen from './SettingsScreen.vue'
import { hoursInvalid } from './hoursEditor'

useScreenHarness()
let provider: GroupMocks<'provider'>

const halfLunchMonday = {
  name: 'Ánh Dương', workingHoursSchedule: [1, 2, 3, 4, 5, 6, 7].map((dayOfWeek) => ({
    dayOfWeek, isClosed: dayOfWeek === 7, openTime: '08:00', closeTime: '17:00', lunchStart: dayOfWeek === 1 ? '12:00' : null, lunchEnd: null,
  })),
}

beforeEach(() => {
  localStorage.clear()
  const session = useSessionStore()
  session.setCurrentProviderId('c1')
  session.setUser({ fullName: 'A', email: 'a@demo.test', providers: [{ providerId: 'c1', providerName: 'Ánh Dương', staffRole: 'OWNER' }] })
  provider = { getProviderProfile: vi.fn(), updateProviderWorkingHours: vi.fn() }
})

async function mountScreen() {
  const staff = { listStaff: vi.fn(async () => []), listInvites: vi.fn(async () => []) }
  return (await mountWith(SettingsScreen, { api: { provider, staff } })).wrapper
}

const rows = (w: VueWrapper) => w.findAll('[data-testid="working-hours"] tbody tr')

describe('SettingsScreen', () => {
  it('shows a clinic that cannot be loaded as a failure, not as empty fields, and loads it on "Thử lại"', async () => {
    provider.getProviderProfile!.mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce(halfLunchMonday)
    const wrapper = await mountScreen()
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải thông tin phòng khám')
    expect(wrapper.find('input[name="name"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="working-hours"]').exists()).toBe(false)
    expect(wrapper.findAll('button').some((b) => b.text().startsWith('Lưu'))).toBe(false)
    await wrapper.get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect((wrapper.get('input[name="name"]').element as HTMLInputElement).value).toBe('Ánh Dương')
    expect(rows(wrapper)[6]!.text()).toContain('Đóng cửa')
  })

  it('sends no form with errors, keeps the typed profile after a failed save with the service\'s reason, and the next save goes through', async () => {
    provider.getProviderProfile!.mockResolvedValue({ name: 'Ánh Dương', email: 'a@demo.test', phone: '0901234567', taxCode: '0312', address: '1 Lê Lợi' })
    provider.updateProviderProfile = vi.fn()
      .mockRejectedValueOnce(new ApiError({ method: 'PUT', url: '/x', status: 409, data: { message: 'Email đã được dùng' } }))
      .mockImplementation(async (body: object) => body)
    const wrapper = await mountScreen()
    const save = wrapper.findAll('button').find((b) => b.text() === 'Lưu thay đổi')!
    // A form with errors sends nothing.
    await wrapper.get('input[name="name"]').setValue(' ')
    await save.trigger('click')
    await flushPromises()
    expect(wrapper.text()).toContain('Vui lòng nhập tên phòng khám')
    expect(provider.updateProviderProfile).not.toHaveBeenCalled()
    await wrapper.get('input[name="name"]').setValue('Ánh Dương 2')
    await save.trigger('click')
    await flushPromises()
    expect(SnackbarService.error).toHaveBeenCalledWith('Email đã được dùng')
    expect((wrapper.get('input[name="name"]').element as HTMLInputElement).value).toBe('Ánh Dương 2')
    await save.trigger('click')
    await flushPromises()
    expect(provider.updateProviderProfile).toHaveBeenLastCalledWith(expect.objectContaining({ name: 'Ánh Dương 2' }))
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã lưu thông tin phòng khám')
    // The frame's clinic card shows what was saved.
    expect(clinicProfile.value).toEqual(expect.objectContaining({ name: 'Ánh Dương 2', phone: '0901234567' }))
  })

  it('refuses to save a stored day with half a lunch until lunch is switched on again', async () => {
    provider.getProviderProfile!.mockResolvedValue(halfLunchMonday)
    provider.updateProviderWorkingHours!.mockResolvedValue(halfLunchMonday)
    const wrapper = await mountScreen()
    const save = wrapper.findAll('button').find((b) => b.text() === 'Lưu giờ làm việc')!
    const lunchSwitch = rows(wrapper)[0]!.findAll('[role="switch"]')[1]!
    expect(lunchSwitch.attributes('aria-checked')).toBe('false')
    await save.trigger('click')
    expect(SnackbarService.error).toHaveBeenCalledWith(hoursInvalid)
    expect(provider.updateProviderWorkingHours).not.toHaveBeenCalled()

    await lunchSwitch.trigger('click')
    await save.trigger('click')
    await flushPromises()
    const sent = provider.updateProviderWorkingHours!.mock.calls[0]![0] as { lunchStart: string; lunchEnd: string }[]
    expect(sent[0]).toMatchObject({ lunchStart: '12:00', lunchEnd: '13:00' })
  })
})
