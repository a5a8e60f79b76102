import { failureText } from '@/core/api'
import type { AuthUser } from '@/core/session'

export const nameRequired = 'Vui lòng nhập họ và tên'
export const notAnImage = 'Vui lòng chọn một tệp ảnh'
export const profileSaved = 'Đã cập nhật hồ sơ'
export const profileSaveFailed = 'Không thể cập nhật hồ sơ'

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

export type SaveOutcome =
  | { kind: 'invalid'; message: string }
  | { kind: 'saved'; message: string }
  | { kind: 'failed'; message: string }

/**
 * Saves the pending picture, then the name, replacing the session's user after each answer;
 * the first failure stops the rest.
 */
export async function saveProfile(name: string, pendingPicture: File | null, steps: SaveSteps): Promise<SaveOutcome> {
  const fullName = name.trim()
  if (!fullName) return { kind: 'invalid', message: nameRequired }
  try {
    if (pendingPicture) {
      steps.setUser(await steps.api.uploadAvatar(pendingPicture, pendingPicture.name))
      steps.pictureSaved()
    }
    steps.setUser(await steps.api.updateProfile(fullName))
    return { kind: 'saved', message: profileSaved }
  } catch (error) {
    return { kind: 'failed', message: failureText(error, profileSaveFailed) }
  }
}
