import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { failureText, useApi } from '@/core/api'
import type { AuthUser, TokenAnswer } from '@/core/api/types'
import { clearPersistedFilters } from '@/core/services/persistFilters'
import { SnackbarService } from '@/core/services/snackbar'
import { navigate, currentRedirect } from './navigation'
import { chooseProviderId, safeRedirect } from './rules'
import { storedSession } from './storage'
import type { SignInResult } from './types'

export const clinicAccessLost = 'Bạn không còn quyền truy cập phòng khám này.'

export const useSessionStore = defineStore('session', () => {
  const user = ref<AuthUser | null>(null)
  const token = ref<string | null>(storedSession.token())
  const refreshToken = ref<string | null>(storedSession.refreshToken())
  const currentProviderId = ref<string | null>(storedSession.providerId())
  const isRehydrated = ref(false)
  const isAuthenticated = computed(() => typeof token.value === 'string' && token.value !== '')
  let restoring: Promise<void> | undefined
  let checkingMembership: Promise<void> | undefined

  storedSession.listen((change) => {
    if (change.kind === 'renewed') {
      token.value = change.answer.accessToken
      refreshToken.value = change.answer.refreshToken
      user.value = change.answer.user
      return
    }
    if (change.kind === 'refused') {
      checkingMembership ??= checkMembership().finally(() => {
        checkingMembership = undefined
      })
      return
    }
    // A failed token refresh ends the signed-in state but keeps the clinic choice.
    token.value = null
    refreshToken.value = null
    user.value = null
    void navigate('/login')
  })

  function setCurrentProviderId(id: string) {
    currentProviderId.value = id
    storedSession.saveProviderId(id)
  }

  function setUser(next: AuthUser) {
    user.value = next
    storedSession.saveUser(next)
  }

  function chooseClinic(next: AuthUser) {
    const chosen = chooseProviderId(currentProviderId.value, next)
    if (chosen && chosen !== currentProviderId.value) setCurrentProviderId(chosen)
  }

  function applyTokenAnswer(answer: TokenAnswer) {
    token.value = answer.accessToken
    refreshToken.value = answer.refreshToken
    user.value = answer.user
    storedSession.saveSignIn(answer)
    chooseClinic(answer.user)
  }

  async function loginWithGoogle(idToken: string, requiredRole?: string): Promise<SignInResult> {
    try {
      applyTokenAnswer(await useApi().auth.google(idToken, requiredRole))
    } catch (error) {
      return { success: false, error: failureText(error, 'Google login failed') }
    }
    await navigate(safeRedirect(currentRedirect()) ?? '/')
    return { success: true }
  }

  async function acceptStaffInvite(inviteToken: string, idToken: string): Promise<SignInResult> {
    try {
      applyTokenAnswer(await useApi().auth.acceptInvite(inviteToken, idToken))
    } catch (error) {
      return { success: false, error: failureText(error, 'Chấp nhận lời mời thất bại') }
    }
    await navigate('/')
    return { success: true }
  }

  function clearAuthState() {
    token.value = null
    refreshToken.value = null
    user.value = null
    currentProviderId.value = null
    storedSession.clear()
    clearPersistedFilters()
  }

  async function logout() {
    const remembered = refreshToken.value
    clearAuthState()
    await navigate('/login')
    if (remembered) {
      try {
        await useApi().auth.logout(remembered)
      } catch (error) {
        console.error('Failed to log out from backend:', error)
      }
    }
  }

  const isMember = (next: AuthUser, providerId: string | null) =>
    providerId !== null && (next.providers ?? []).some((entry) => entry.providerId === providerId)

  /**
   * The user was taken off the clinic being worked in: say so, and go on in another clinic of
   * theirs, or back to sign-in when none is left, rather than in a frame that can load nothing.
   */
  async function leaveClinic(next: AuthUser) {
    SnackbarService.warning(clinicAccessLost)
    const other = next.providers?.[0]?.providerId
    if (!other) {
      await logout()
      return
    }
    setUser(next)
    setCurrentProviderId(other)
    // Not awaited: during the restoration the guard that waits for it would wait for this too.
    void navigate('/')
  }

  /** A 403 may be a role's limit or a lost membership; only /auth/me can tell them apart. */
  async function checkMembership() {
    const before = currentProviderId.value
    if (!isAuthenticated.value || before === null) return
    let me: AuthUser
    try {
      me = await useApi().auth.me()
    } catch (error) {
      console.error('Failed to check clinic membership:', error)
      return
    }
    if (currentProviderId.value !== before) return
    if (isMember(me, before)) setUser(me)
    else await leaveClinic(me)
  }

  async function restore() {
    const storedToken = storedSession.token()
    const storedRefresh = storedSession.refreshToken()
    if (storedToken && storedRefresh) {
      token.value = storedToken
      refreshToken.value = storedRefresh
      const cached = storedSession.userText()
      if (cached) {
        try {
          user.value = JSON.parse(cached) as AuthUser
        } catch (error) {
          console.error('Failed to parse cached auth_user, clearing it:', error)
          storedSession.forgetUser()
        }
      }
      try {
        const me = await useApi().auth.me()
        if (currentProviderId.value !== null && !isMember(me, currentProviderId.value)) await leaveClinic(me)
        else {
          setUser(me)
          chooseClinic(me)
        }
      } catch {
        await logout()
      }
    }
    isRehydrated.value = true
  }

  function rehydrate(): Promise<void> {
    if (isRehydrated.value) return Promise.resolve()
    restoring ??= restore()
    return restoring
  }

  return {
    user, token, refreshToken, currentProviderId, isAuthenticated, isRehydrated,
    setCurrentProviderId, setUser, loginWithGoogle, acceptStaffInvite, logout, clearAuthState, rehydrate,
  }
})

export type SessionStore = ReturnType<typeof useSessionStore>
