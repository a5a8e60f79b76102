import { runtimeConfig } from '@/core/config/runtimeConfig'
import { SnackbarService } from '@/core/services/snackbar'
import { inviteLink, inviteOrigin } from './staff'

/** The invitation link of a token, as the person invited can open it. */
export function inviteLinkOf(token: string): string {
  return inviteLink(inviteOrigin(window.location, runtimeConfig().apiBaseUrl), token)
}

/** Writes the invitation link to the clipboard and says how it went. */
export async function copyInviteLink(token: string) {
  try {
    await navigator.clipboard.writeText(inviteLinkOf(token))
    SnackbarService.success('Đã copy link mời — gửi cho nhân viên qua Zalo/SMS nếu email chưa nhận được')
  } catch (error) {
    console.error('Failed to copy invite link:', error)
    SnackbarService.error('Không thể copy link')
  }
}
