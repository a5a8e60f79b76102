import type { AuthUser } from '@/core/session'

export const nameRequired = 'Vui lòng nhập họ và tên'
export const notAnImage = 'Vui lòng chọn một tệp ảnh'
export const profileSaved = 'Đã cập nhật hồ sơ'
export const profileSaveFailed = 'Không thể cập nhật hồ sơ'

/** What is wrong with a typed name, or '' when it can be saved. */
export function checkName(name: string): string {
  return name.trim() ? '' : nameRequired
}

export interface ProfileApi {
  uploadAvatar(file: File, fileName: string): Promise<AuthUser>
  updateProfile(fullName: string): Promise<AuthUser>
}

export interface SaveSteps {
  api: ProfileApi
  setUser(user: AuthUser): void
  /** Called as soon as the picture is stored, so a failing name update does not send it again. */
  pictureSaved(): void
}

/**
 * Saves the pending picture, then the trimmed name, replacing the session's user after each
 * answer; the first failure stops the rest and is thrown.
 */
export async function saveProfile(name: string, pendingPicture: File | null, steps: SaveSteps): Promise<void> {
  if (pendingPicture) {
    steps.setUser(await steps.api.uploadAvatar(pendingPicture, pendingPicture.name))
    steps.pictureSaved()
  }
  steps.setUser(await steps.api.updateProfile(name.trim()))
}
