import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h } from 'vue'
import { ApiError } from '@/core/api'
import type { GroupMocks } from '@/core/api/fakeApi'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore } from '@/core/session'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import StaffCard from './StaffCard.vue'
import { useStaffLists } from './useStaffLists'

useScreenHarness()

const members = () => [
  { staffId: 'm1', userId: 'u1', fullName: 'Nguyễn Minh Anh', email: 'owner@demo.test', staffRole: 'OWNER', avatarUrl: null },
  { staffId: 'm2', userId: 'u2', fullName: 'Trần Quốc Bảo', email: 'vet@demo.test', staffRole: 'VET', avatarUrl: null },
]
let staff: GroupMocks<'staff'>

function signInAs(role: string) {
  const session = useSessionStore()
  session.setCurrentProviderId('c1')
  session.setUser({ fullName: 'A', email: 'a@demo.test', providers: [{ providerId: 'c1', providerName: 'Ánh Dương', staffRole: role }] })
}

// The card as the settings screen holds it: over the lists it loads.
const CardOnItsLists = defineComponent(() => {
  const lists = useStaffLists()
  return () => h(StaffCard, { lists })
})

async function mountCard() {
  return (await mountScreen(CardOnItsLists, { api: { staff } })).wrapper
}

beforeEach(() => {
  localStorage.clear()
  staff = {
    listStaff: vi.fn(async () => members()),
    listInvites: vi.fn(async () => { throw new Error('down') }),
    updateStaffRole: vi.fn(async () => undefined),
  }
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

  it('offers the invitation link to everybody but revoking only to the owner, whom the service lets revoke', async () => {
    const pending = { id: 'i1', email: 'moi@demo.test', staffRole: 'VET', expiresAt: '2026-12-22T08:00:00Z', token: 'tok' }
    staff.listInvites!.mockResolvedValue([pending])
    for (const [role, revokes] of [['RECEPTIONIST', 0], ['OWNER', 1]] as const) {
      setActivePinia(createPinia())
      signInAs(role)
      const w = await mountCard()
      const invite = w.get('[data-invite="moi@demo.test"]')
      expect(invite.findAll('[aria-label="Copy link mời (gửi tay nếu email chưa gửi được)"]')).toHaveLength(1)
      expect(invite.findAll('[aria-label="Thu hồi lời mời"]')).toHaveLength(revokes)
      w.unmount()
    }
  })

  it('says the invitation was e-mailed only when the service sent it, and otherwise hands over the link', async () => {
    signInAs('OWNER')
    staff.inviteStaff = vi.fn()
      .mockResolvedValueOnce({ id: 'i1', email: 'a@demo.test', staffRole: 'STAFF', token: 'sent-token', emailSent: true })
      .mockResolvedValueOnce({ id: 'i2', email: 'b@demo.test', staffRole: 'STAFF', token: 'kept-token', emailSent: false })
    const w = await mountCard()
    const dialogButton = (text: string) =>
      [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent?.trim() === text) as HTMLElement
    async function invite(email: string) {
      await w.findAll('button').find((b) => b.text() === 'Mời nhân viên')!.trigger('click')
      await flushPromises()
      const field = document.querySelector('[role="dialog"] input[name="inviteEmail"]') as HTMLInputElement
      field.value = email
      field.dispatchEvent(new Event('input'))
      dialogButton('Gửi lời mời').click()
      await flushPromises()
    }

    await invite('a@demo.test')
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã gửi lời mời qua email')
    expect(document.querySelector('[role="dialog"]')).toBeNull()

    vi.mocked(SnackbarService.success).mockClear()
    await invite('b@demo.test')
    expect(SnackbarService.success).not.toHaveBeenCalled()
    const dialog = document.querySelector('[role="dialog"]')!
    expect(dialog.textContent).toContain('Đã tạo lời mời cho b@demo.test nhưng chưa gửi được email.')
    expect((dialog.querySelector('input[aria-label="Link mời"]') as HTMLInputElement).value).toMatch(/\/invite\/kept-token$/)
    expect(dialogButton('Copy link mời')).toBeTruthy()
    expect(staff.listStaff).toHaveBeenCalledTimes(3)
    dialogButton('Xong').click()
    await flushPromises()
    expect(document.querySelector('[role="dialog"]')).toBeNull()
  })

  it('shows staff that cannot be loaded as a failure, not as an empty table, and retries', async () => {
    signInAs('OWNER')
    staff.listStaff!.mockRejectedValueOnce(new Error('offline'))
    const w = await mountCard()
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải danh sách nhân viên')
    expect(w.find('[data-testid="staff-table"]').exists()).toBe(false)
    await w.get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="staff-table"]').text()).toContain('Trần Quốc Bảo')
  })
})
