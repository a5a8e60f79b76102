import { describe, expect, it } from 'vitest'
import { isOwner, type AuthUser } from '@/core/session'
import { inviteLink, inviteOrigin, inviteSubtitle, roleOptions, validateInvite } from './staff'

describe('owner test', () => {
  const user = (providers: AuthUser['providers']): AuthUser => ({ fullName: 'A', email: 'a@b.vn', providers })
  it.each<[string, AuthUser | null, string | null, boolean]>([
    ['owner of the current clinic', user([{ providerId: 'c2', providerName: 'B', staffRole: 'VET' }, { providerId: 'c1', providerName: 'A', staffRole: 'OWNER' }]), 'c1', true],
    ['owner elsewhere, vet here', user([{ providerId: 'c1', providerName: 'A', staffRole: 'VET' }, { providerId: 'c2', providerName: 'B', staffRole: 'OWNER' }]), 'c1', false],
    ['receptionist', user([{ providerId: 'c1', providerName: 'A', staffRole: 'RECEPTIONIST' }]), 'c1', false],
    ['no membership for the current clinic', user([{ providerId: 'c2', providerName: 'B', staffRole: 'OWNER' }]), 'c1', false],
    ['no clinics at all', user(null), 'c1', false],
    ['no current clinic', user([{ providerId: 'c1', providerName: 'A', staffRole: 'OWNER' }]), null, false],
    ['signed out', null, 'c1', false],
  ])('%s', (_, who, providerId, expected) => {
    expect(isOwner(who, providerId)).toBe(expected)
  })
})

describe('invitations', () => {
  it('offers the four roles in order', () => {
    expect(roleOptions.map((o) => o.label)).toEqual([
      'Chủ phòng khám (Owner)', 'Bác sĩ (Vet)', 'Lễ tân (Receptionist)', 'Nhân viên (Staff)',
    ])
  })

  it.each([
    ['', 'STAFF', { email: 'Vui lòng nhập email' }],
    ['   ', null, { email: 'Vui lòng nhập email', staffRole: 'Vui lòng chọn vai trò' }],
    ['moi@demo', 'VET', { email: 'Email không đúng định dạng' }],
    ['  moi@demo.test ', 'VET', {}],
  ])('checks %j as %s', (email, role, errors) => {
    expect(validateInvite(email, role)).toEqual(errors)
  })

  it('forms the link from a web origin, or from the service inside the shell', () => {
    expect(inviteLink('http://127.0.0.1:8080/', 'a b')).toBe('http://127.0.0.1:8080/invite/a%20b')
    expect(inviteOrigin({ protocol: 'https:', origin: 'https://portal.vn' }, 'https://api.vn/x')).toBe('https://portal.vn')
    expect(inviteOrigin({ protocol: 'app:', origin: 'app://localhost' }, 'https://api.vn/x')).toBe('https://api.vn')
  })

  it('writes the expiry after the role, nothing for an unreadable date', () => {
    expect(inviteSubtitle({ staffRole: 'VET', expiresAt: 'soon' })).toBe('Bác sĩ (Vet) · Hết hạn ')
    expect(inviteSubtitle({ staffRole: 'STAFF', expiresAt: null })).toBe('Nhân viên (Staff) · Hết hạn ')
    expect(inviteSubtitle({ staffRole: 'OWNER', expiresAt: '2026-03-05T10:00:00Z' })).toMatch(/^Chủ phòng khám \(Owner\) · Hết hạn .*2026/)
  })
})
