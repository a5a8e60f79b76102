import { describe, expect, it, vi } from 'vitest'
import {
  emptyProfileForm, formFromProvider, profileBody, profileSaved, profileSavedWithoutLogo, saveClinicProfile, validateProfile,
  type ProfileForm,
} from './profileForm'
import type { Provider } from '@/core/api/types'

const valid: ProfileForm = {
  ...emptyProfileForm(),
  name: '  Phòng khám Ánh Dương ', taxCode: '0201234567', email: 'lienhe@anhduong.vn', phone: '0225 3856 789', address: '25 Lạch Tray',
}

describe('clinic profile form', () => {
  it.each<[string, Partial<ProfileForm>, object]>([
    ['a complete form', {}, {}],
    ['blank name and address', { name: '   ', address: '' }, { name: 'Vui lòng nhập tên phòng khám', address: 'Vui lòng nhập địa chỉ' }],
    ['missing contact data', { email: ' ', phone: '', taxCode: '' },
      { email: 'Vui lòng nhập email', phone: 'Vui lòng nhập số điện thoại', taxCode: 'Vui lòng nhập mã số thuế' }],
    ['malformed contact data', { email: 'lienhe@', phone: '09-abc' },
      { email: 'Email không đúng định dạng', phone: 'Số điện thoại không đúng định dạng' }],
  ])('%s', (_, change, errors) => {
    expect(validateProfile({ ...valid, ...change })).toEqual(errors)
  })

  it('sends texts as typed and coordinates as numbers or null', () => {
    const body = profileBody({ ...valid, latitude: 20.8449, longitude: null })
    expect(body).toMatchObject({ name: '  Phòng khám Ánh Dương ', latitude: 20.8449, longitude: null, province: '' })
  })

  it('fills the form from a record with absent texts as empty fields', () => {
    expect(formFromProvider({ name: 'A', latitude: 21.5, phone: null })).toMatchObject({ name: 'A', latitude: 21.5, phone: '', longitude: null })
  })
})

describe('saveClinicProfile', () => {
  function steps(upload: () => Promise<Provider>) {
    const shown: Provider[] = []
    const update = vi.fn(async () => ({ name: 'saved' }))
    return {
      shown,
      update,
      steps: {
        api: { uploadProviderLogo: vi.fn(upload), updateProviderProfile: update },
        show: (p: Provider) => shown.push(p),
        logoSaved: vi.fn(),
      },
    }
  }

  it('still saves the fields when the logo upload fails, and says so', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const s = steps(async () => { throw new Error('413') })
    expect(await saveClinicProfile(valid, new File(['x'], 'logo.jpg'), s.steps)).toBe(profileSavedWithoutLogo)
    expect(s.steps.logoSaved).not.toHaveBeenCalled()
    expect(s.shown).toEqual([{ name: 'saved' }])
  })

  it('uploads the logo first and shows each answer', async () => {
    const s = steps(async () => ({ logoUrl: '/files/logos/a.png' }))
    expect(await saveClinicProfile(valid, new File(['x'], 'logo.png'), s.steps)).toBe(profileSaved)
    expect(s.shown).toEqual([{ logoUrl: '/files/logos/a.png' }, { name: 'saved' }])
    expect(s.steps.logoSaved).toHaveBeenCalledOnce()
  })

  it("fails with the fields' failure, keeping a logo already stored", async () => {
    const s = steps(async () => ({ logoUrl: '/files/logos/a.png' }))
    s.update.mockRejectedValueOnce(new Error('409'))
    await expect(saveClinicProfile(valid, new File(['x'], 'logo.png'), s.steps)).rejects.toThrow('409')
    expect(s.steps.logoSaved).toHaveBeenCalledOnce()
    expect(s.shown).toEqual([{ logoUrl: '/files/logos/a.png' }])
  })
})
