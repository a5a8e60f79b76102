import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { ApiError } from '@/core/api'
import type { OperationMock } from '@/core/api/fakeApi'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore, type AuthUser } from '@/core/session'
import { mountScreen as mountWith, useScreenHarness } from '@/core/testing/screenHarness'
import UserSettingsScreen from './UserSettingsScreen.vue'

useScreenHarness()
const lan: AuthUser = { fullName: 'Trần Lan', email: 'lan@example.vn', phone: null, avatarUrl: null }
let auth: { updateProfile: OperationMock<'auth', 'updateProfile'>; uploadAvatar: OperationMock<'auth', 'uploadAvatar'> }

beforeEach(() => {
  localStorage.clear()
  useSessionStore().setUser(lan)
  auth = {
    updateProfile: vi.fn(async (fullName: string) => ({ ...lan, fullName })),
    uploadAvatar: vi.fn(async () => ({ ...lan, avatarUrl: '/uploads/a.jpg' })),
  }
  vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: vi.fn(() => 'blob:preview'), revokeObjectURL: vi.fn() }))
})

async function mountScreen() {
  return (await mountWith(UserSettingsScreen, { api: { auth } })).wrapper
}

function drop(w: VueWrapper, file: File) {
  const event = new Event('drop', { bubbles: true, cancelable: true })
  Object.defineProperty(event, 'dataTransfer', { value: { files: [file] } })
  w.find('[data-testid="avatar-tile"]').element.dispatchEvent(event)
}

describe('UserSettingsScreen', () => {
  it('shows the user, the tile letter from the name being edited, and read-only contact fields', async () => {
    const w = await mountScreen()
    const inputs = w.findAll('input:not([type="file"])')
    expect(inputs.map((i) => (i.element as HTMLInputElement).value)).toEqual(['Trần Lan', 'lan@example.vn', ''])
    expect(inputs.map((i) => i.attributes('disabled') !== undefined)).toEqual([false, true, true])
    expect((inputs[2]!.element as HTMLInputElement).placeholder).toBe('Chưa cập nhật')
    expect(w.find('[data-testid="avatar-tile"]').text()).toBe('T')
    await inputs[0]!.setValue('  ')
    expect(w.find('[data-testid="avatar-tile"]').text()).toBe('T')
    await inputs[0]!.setValue('minh')
    expect(w.find('[data-testid="avatar-tile"]').text()).toBe('M')
  })

  it('refuses a blank name before any request and clears the error on editing', async () => {
    const w = await mountScreen()
    await w.find('input[name="fullName"]').setValue('   ')
    await w.find('[data-testid="save-profile"]').trigger('click')
    await flushPromises()
    expect(w.find('[role="alert"]').text()).toBe('Vui lòng nhập họ và tên')
    expect(auth.updateProfile).not.toHaveBeenCalled()
    await w.find('input[name="fullName"]').setValue('L')
    expect(w.find('[role="alert"]').exists()).toBe(false)
  })

  it('saving without a new picture sends only the name and updates the session', async () => {
    const w = await mountScreen()
    await w.find('input[name="fullName"]').setValue(' Lan Anh ')
    await w.find('[data-testid="save-profile"]').trigger('click')
    await flushPromises()
    expect(auth.uploadAvatar).not.toHaveBeenCalled()
    expect(auth.updateProfile).toHaveBeenCalledWith('Lan Anh')
    expect(useSessionStore().user?.fullName).toBe('Lan Anh')
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã cập nhật hồ sơ')
  })

  it('dropping a PDF shows the refusal and opens no dialog', async () => {
    const w = await mountScreen()
    drop(w, new File(['%PDF'], 'report.pdf', { type: 'application/pdf' }))
    await flushPromises()
    expect(SnackbarService.error).toHaveBeenCalledWith('Vui lòng chọn một tệp ảnh')
    expect(document.body.querySelector('[role="dialog"]')).toBeNull()
  })

  it('dropping a picture opens the round avatar crop dialog', async () => {
    const w = await mountScreen()
    drop(w, new File(['x'], 'me.png', { type: 'image/png' }))
    await flushPromises()
    expect(document.body.querySelector('[role="dialog"] h2')!.textContent!.trim()).toBe('Cắt ảnh đại diện')
    expect(document.body.querySelector<HTMLElement>('[data-crop-mask]')!.dataset.round).toBe('true')
    document.body.querySelector<HTMLElement>('[data-popup-cancel]')!.click()
    await flushPromises()
    expect(document.body.querySelector('[role="dialog"]')).toBeNull()
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:preview')
  })
})

describe('UserSettingsScreen saving', () => {
  it.each([
    ['the service\'s reason', { message: 'Tên quá dài' }, 'Tên quá dài'],
    ['the screen\'s text without one', {}, 'Không thể cập nhật hồ sơ'],
  ])('a refused save shows %s and keeps the typed name', async (_, data, shown) => {
    auth.updateProfile.mockRejectedValueOnce(new ApiError({ method: 'PATCH', url: '/api/v1/auth/me', status: 400, statusText: 'Bad Request', data }))
    const w = await mountScreen()
    await w.find('input[name="fullName"]').setValue('Lan Anh')
    await w.find('[data-testid="save-profile"]').trigger('click')
    await flushPromises()
    expect(SnackbarService.error).toHaveBeenCalledWith(shown)
    expect((w.find('input[name="fullName"]').element as HTMLInputElement).value).toBe('Lan Anh')
    expect(useSessionStore().user?.fullName).toBe('Trần Lan')
  })
})
