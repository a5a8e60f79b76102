import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { ApiError, setApi } from '@/core/api'
import { fakeApi, type GroupMocks } from '@/core/api/fakeApi'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore } from '@/core/session'
import StaffCard from './StaffCard.vue'
import { useStaffLists } from './useStaffLists'

const members = () => [
  { staffId: 'm1', userId: 'u1', fullName: 'Nguyễn Minh Anh', email: 'owner@demo.test', staffRole: 'OWNER', avatarUrl: null },
  { staffId: 'm2', userId: 'u2', fullName: 'Trần Quốc Bảo', email: 'vet@demo.test', staffRole: 'VET', avatarUrl: null },
]
let wrapper: VueWrapper | undefined
let staff: GroupMocks<'staff'>

function signInAs(role: string) {
  const session = useSessionStore()
  session.setCurrentProviderId('c1')
  session.setUser({ fullName: 'A', email: 'a@demo.test', providers: [{ providerId: 'c1', providerName: 'Ánh Dương', staffRole: role }] })
}

async function mountCard() {
  const lists = useStaffLists()
  await lists.load()
  wrapper = mount(StaffCard, { props: { lists }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

beforeEach(() => {
  localStorage.clear()
  setActivePinia(createPinia())
  staff = {
    listStaff: vi.fn(async () => members()),
    listInvites: vi.fn(async () => { throw new Error('down') }),
    updateStaffRole: vi.fn(async () => undefined),
  }
  setApi(fakeApi({ staff }))
  vi.spyOn(SnackbarService, 'error')
})

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  setApi(undefined)
  vi.restoreAllMocks()
})

describe('StaffCard', () => {
  it('shows others badges, no invite button, no actions column and no failed invitation list', async () => {
    signInAs('RECEPTIONIST')
    const w = await mountCard()
    expect(w.findAll('[aria-haspopup="listbox"]')).toHaveLength(0)
    expect(w.text()).toContain('Bác sĩ (Vet)')
    expect(w.findAll('button').filter((b) => b.text() === 'Mời nhân viên')).toHaveLength(0)
    expect(w.text()).not.toContain('Hành động')
    expect(w.find('[data-testid="pending-invites"]').exists()).toBe(false)
    expect(SnackbarService.error).not.toHaveBeenCalled()
  })

  it('lets the owner change a role at once and undoes it when the server refuses', async () => {
    signInAs('OWNER')
    const w = await mountCard()
    expect(w.findAll('button').filter((b) => b.text() === 'Mời nhân viên')).toHaveLength(1)
    const vetPicker = () => w.findAll('[aria-haspopup="listbox"]')[1]!
    staff.updateStaffRole!.mockRejectedValueOnce(new ApiError({
      method: 'PATCH', url: '/api/v1/provider/staff/m2/role', status: 409, data: { message: 'Phải còn một chủ phòng khám.' },
    }))

    await vetPicker().trigger('click')
    const option = () => [...document.querySelectorAll('[role="option"]')].find((o) => o.textContent?.includes('Lễ tân')) as HTMLElement
    option().click()
    await w.vm.$nextTick()
    expect(vetPicker().text()).toContain('Lễ tân (Receptionist)')
    await flushPromises()
    expect(vetPicker().text()).toContain('Bác sĩ (Vet)')
    expect(SnackbarService.error).toHaveBeenCalledWith('Phải còn một chủ phòng khám.')

    // The role it already has sends nothing.
    await vetPicker().trigger('click')
    ;([...document.querySelectorAll('[role="option"]')].find((o) => o.textContent?.includes('Bác sĩ')) as HTMLElement).click()
    await flushPromises()
    expect(staff.updateStaffRole).toHaveBeenCalledOnce()
  })

  it('shows staff that cannot be loaded as a failure, not as an empty table, and retries', async () => {
    signInAs('OWNER')
    staff.listStaff!.mockRejectedValueOnce(new Error('offline'))
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const w = await mountCard()
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải danh sách nhân viên')
    expect(w.find('[data-testid="staff-table"]').exists()).toBe(false)
    await w.get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="staff-table"]').text()).toContain('Trần Quốc Bảo')
  })
})
