import { describe, expect, it, vi } from 'vitest'
import { ApiError } from '@/core/api'
import type { AuthUser } from '@/core/session'
import { saveProfile, type ProfileApi } from './profileSave'

const user = (fullName: string, avatarUrl: string | null = null): AuthUser => ({ fullName, email: 'lan@example.vn', avatarUrl })
const picture = new File([new Uint8Array(10)], 'avatar.png', { type: 'image/png' })

function harness(api: Partial<ProfileApi>) {
  const calls: string[] = []
  const full: ProfileApi = {
    uploadAvatar: vi.fn(async (file: File, name: string) => {
      calls.push(`avatar ${name} ${file.type}`)
      return api.uploadAvatar ? api.uploadAvatar(file, name) : user('Old', '/a.png')
    }),
    updateProfile: vi.fn(async (fullName: string) => {
      calls.push(`profile ${fullName}`)
      return api.updateProfile ? api.updateProfile(fullName) : user(fullName, '/a.png')
    }),
  }
  const steps = {
    api: full,
    setUser: vi.fn((u: AuthUser) => calls.push(`setUser ${u.fullName}`)),
    pictureSaved: vi.fn(() => calls.push('picture dropped')),
  }
  return { steps, calls }
}

const failing = (message: string, data?: unknown) => async () => {
  throw Object.assign(new ApiError({ method: 'POST', url: 'http://x/api', status: 400, statusText: 'Bad Request', data }), message ? {} : { message: '' })
}

describe('saveProfile', () => {
  it.each(['', '   ', '\t\n'])('refuses the name %j before any request', async (name) => {
    const { steps, calls } = harness({})
    expect(await saveProfile(name, picture, steps)).toEqual({ kind: 'invalid', message: 'Vui lòng nhập họ và tên' })
    expect(calls).toEqual([])
  })

  it('uploads the picture first, then the trimmed name, replacing the user after each', async () => {
    const { steps, calls } = harness({})
    expect(await saveProfile('  Trần Lan ', picture, steps)).toEqual({ kind: 'saved', message: 'Đã cập nhật hồ sơ' })
    expect(calls).toEqual(['avatar avatar.png image/png', 'setUser Old', 'picture dropped', 'profile Trần Lan', 'setUser Trần Lan'])
  })

  it('without a new picture sends only the name', async () => {
    const { steps, calls } = harness({})
    await saveProfile('Lan', null, steps)
    expect(calls).toEqual(['profile Lan', 'setUser Lan'])
  })

  it('a failed upload saves nothing and keeps the picture pending', async () => {
    const { steps, calls } = harness({ uploadAvatar: failing('x', { message: 'Ảnh quá lớn' }) })
    expect(await saveProfile('Lan', picture, steps)).toEqual({ kind: 'failed', message: 'Ảnh quá lớn' })
    expect(calls).toEqual(['avatar avatar.png image/png'])
  })

  it('a failed name update after a saved picture keeps the picture saved and shows the error', async () => {
    const { steps, calls } = harness({ updateProfile: failing('x') })
    const outcome = await saveProfile('Lan', picture, steps)
    expect(outcome).toEqual({ kind: 'failed', message: '[POST] "http://x/api": 400 Bad Request' })
    expect(calls).toEqual(['avatar avatar.png image/png', 'setUser Old', 'picture dropped', 'profile Lan'])
  })

  it('a failure without any message reads "Không thể cập nhật hồ sơ"', async () => {
    const { steps } = harness({ updateProfile: failing('') })
    expect(await saveProfile('Lan', null, steps)).toEqual({ kind: 'failed', message: 'Không thể cập nhật hồ sơ' })
  })
})
