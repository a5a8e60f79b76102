import { describe, expect, it, vi } from 'vitest'
import { ApiError } from '@/core/api'
import type { AuthUser } from '@/core/session'
import { checkName, saveProfile, type ProfileApi } from './profileSave'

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
  it.each(['', '   ', '\t\n'])('refuses the name %j', (name) => {
    expect(checkName(name)).toBe('Vui lòng nhập họ và tên')
  })

  it('uploads the picture first, then the trimmed name, replacing the user after each', async () => {
    const { steps, calls } = harness({})
    await saveProfile('  Trần Lan ', picture, steps)
    expect(calls).toEqual(['avatar avatar.png image/png', 'setUser Old', 'picture dropped', 'profile Trần Lan', 'setUser Trần Lan'])
  })

  it('without a new picture sends only the name', async () => {
    const { steps, calls } = harness({})
    await saveProfile('Lan', null, steps)
    expect(calls).toEqual(['profile Lan', 'setUser Lan'])
  })

  it('a failed upload saves nothing and keeps the picture pending', async () => {
    const { steps, calls } = harness({ uploadAvatar: failing('x', { message: 'Ảnh quá lớn' }) })
    await expect(saveProfile('Lan', picture, steps)).rejects.toBeInstanceOf(ApiError)
    expect(calls).toEqual(['avatar avatar.png image/png'])
  })

  it('a failed name update after a saved picture keeps the picture saved', async () => {
    const { steps, calls } = harness({ updateProfile: failing('x') })
    await expect(saveProfile('Lan', picture, steps)).rejects.toBeInstanceOf(ApiError)
    expect(calls).toEqual(['avatar avatar.png image/png', 'setUser Old', 'picture dropped', 'profile Lan'])
  })
})
