import type { CallFunction } from '../client'
import type { AuthUser, InvitePreview, TokenAnswer } from '../types/auth'
import { enc, fileForm } from './request'

export function authService(call: CallFunction) {
  return {
    google: (idToken: string, requiredRole?: string) =>
      call<TokenAnswer>('POST', '/api/v1/auth/google', requiredRole ? { idToken, requiredRole } : { idToken }),
    invitePreview: (token: string) => call<InvitePreview>('GET', `/api/v1/auth/staff-invites/${enc(token)}`),
    acceptInvite: (token: string, idToken: string) =>
      call<TokenAnswer>('POST', '/api/v1/auth/staff-invites/accept', { token, idToken }),
    logout: (refreshToken: string) => call<void>('POST', '/api/v1/auth/logout', { refreshToken, allDevices: false }),
    me: () => call<AuthUser>('GET', '/api/v1/auth/me'),
    updateProfile: (fullName: string) => call<AuthUser>('PATCH', '/api/v1/auth/profile', { fullName: fullName.trim() }),
    uploadAvatar: (file: Blob, fileName?: string) => call<AuthUser>('POST', '/api/v1/auth/avatar', fileForm(file, fileName)),
  }
}
