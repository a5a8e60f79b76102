import { isValidEmail, isValidPhone } from '@/core/clinic/contactRules'
import type { Provider, ProviderProfileUpdate } from '@/core/api/types'

const textFields = ['name', 'taxCode', 'email', 'phone', 'address', 'province', 'district'] as const
export type TextField = (typeof textFields)[number]
export type CoordinateField = 'latitude' | 'longitude'
export type ProfileField = TextField | CoordinateField
/** Texts as typed; coordinates as the number field read them (null when empty). */
export type ProfileForm = Record<TextField, string> & Record<CoordinateField, number | null>
export type ProfileErrors = Partial<Record<ProfileField, string>>

export const profileSaved = 'Đã lưu thông tin phòng khám'
export const profileSavedWithoutLogo = 'Đã lưu thông tin phòng khám nhưng không thể tải lên logo'
export const profileSaveFailed = 'Không thể lưu thông tin phòng khám'
export const profileLoadFailed = 'Không thể tải thông tin phòng khám'
export const notAnImage = 'Vui lòng chọn file ảnh'

export function emptyProfileForm(): ProfileForm {
  return { ...(Object.fromEntries(textFields.map((field) => [field, ''])) as Record<TextField, string>), latitude: null, longitude: null }
}

export function formFromProvider(provider: Provider): ProfileForm {
  const text = (value: string | null | undefined) => value ?? ''
  const number = (value: number | null | undefined) => (typeof value === 'number' ? value : null)
  return {
    name: text(provider.name),
    taxCode: text(provider.taxCode),
    email: text(provider.email),
    phone: text(provider.phone),
    address: text(provider.address),
    province: text(provider.province),
    district: text(provider.district),
    latitude: number(provider.latitude),
    longitude: number(provider.longitude),
  }
}

export function validateProfile(form: ProfileForm): ProfileErrors {
  const errors: ProfileErrors = {}
  if (!form.name.trim()) errors.name = 'Vui lòng nhập tên phòng khám'
  if (!form.email.trim()) errors.email = 'Vui lòng nhập email'
  else if (!isValidEmail(form.email)) errors.email = 'Email không đúng định dạng'
  if (!form.phone.trim()) errors.phone = 'Vui lòng nhập số điện thoại'
  else if (!isValidPhone(form.phone)) errors.phone = 'Số điện thoại không đúng định dạng'
  if (!form.taxCode.trim()) errors.taxCode = 'Vui lòng nhập mã số thuế'
  if (!form.address.trim()) errors.address = 'Vui lòng nhập địa chỉ'
  return errors
}

/** Texts go as typed (the checks looked at the trimmed text); coordinates as numbers or null. */
export function profileBody(form: ProfileForm): ProviderProfileUpdate {
  return {
    name: form.name,
    email: form.email,
    phone: form.phone,
    taxCode: form.taxCode,
    address: form.address,
    province: form.province,
    district: form.district,
    latitude: form.latitude,
    longitude: form.longitude,
  }
}

export interface ClinicProfileApi {
  uploadProviderLogo(file: Blob, fileName?: string): Promise<Provider>
  updateProviderProfile(body: ProviderProfileUpdate): Promise<Provider>
}

export interface ProfileSaveSteps {
  api: ClinicProfileApi
  /** Every record the server answers becomes the displayed one at once. */
  show(provider: Provider): void
  logoSaved(): void
}

/**
 * Sends a pending logo and then the checked fields, and answers what to tell the owner. A failed
 * logo upload does not stop the fields from being saved; a failed field save keeps a logo already
 * uploaded and is thrown.
 */
export async function saveClinicProfile(form: ProfileForm, pendingLogo: File | null, steps: ProfileSaveSteps): Promise<string> {
  let logoFailed = false
  if (pendingLogo) {
    try {
      steps.show(await steps.api.uploadProviderLogo(pendingLogo, pendingLogo.name))
      steps.logoSaved()
    } catch (error) {
      console.error('Failed to upload clinic logo:', error)
      logoFailed = true
    }
  }
  steps.show(await steps.api.updateProviderProfile(profileBody(form)))
  return logoFailed ? profileSavedWithoutLogo : profileSaved
}
