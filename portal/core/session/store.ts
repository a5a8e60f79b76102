import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { failureText, onSessionEnded, storageKeys, useApi } from '@/core/api'
import { clearPersistedFilters } from '@/core/services/persistFilters'
import { navigate, currentRedirect } from './navigation'
import { chooseProviderId, safeRedirect } from './rules'
import type { AuthUser, TokenAnswer } from '@/core/api/types'
import type { SignInResult } from './types'

function storage(): Storage {
  return globalThis.localStorage
}

export const useSessionStore = defineStore('session', () => {
  const user = ref<AuthUser | null>(null)
  const token = ref<string | null>(storage().getItem(storageKeys.token))
  const refreshToken = ref<string | null>(storage().getItem(storageKeys.refreshToken))
  const currentProviderId = ref<string | null>(storage().getItem(storageKeys.providerId))
  const isRehydrated = ref(false)
  const isAuthenticated = computed(() => typeof token.value === 'string' && token.value !== '')
  let restoring: Promise<void> | undefined

  // A failed token refresh ends the signed-in state but keeps the clinic choice.
  onSessionEnded(() => {
    token.value = null
    refreshToken.value = null
    user.value = null
    void navigate('/login')
  })

  function setCurrentProviderId(id: string) {
    currentProviderId.value = id
    storage().setItem(storageKeys.providerId, id)
  }

  function setUser(next: AuthUser) {
    user.value = next
    storage().setItem(storageKeys.user, JSON.stringify(next))
  }

  function chooseClinic(next: AuthUser) {
    const chosen = chooseProviderId(currentProviderId.value, next)
    if (chosen && chosen !== currentProviderId.value) setCurrentProviderId(chosen)
  }

  function applyTokenAnswer(answer: TokenAnswer) {
    token.value = answer.accessToken
    refreshToken.value = answer.refreshToken
    storage().setItem(storageKeys.token, answer.accessToken)
    storage().setItem(storageKeys.refreshToken, answer.refreshToken)
    setUser(answer.user)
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
    for (const key of Object.values(storageKeys)) storage().removeItem(key)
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

  async function restore() {
    const storedToken = storage().getItem(storageKeys.token)
    const storedRefresh = storage().getItem(storageKeys.refreshToken)
    if (storedToken && storedRefresh) {
      token.value = storedToken
      refreshToken.value = storedRefresh
      const cached = storage().getItem(storageKeys.user)
      if (cached) {
        try {
          user.value = JSON.parse(cached) as AuthUser
        } catch (error) {
          console.error('Failed to parse cached auth_user, clearing it:', error)
          storage().removeItem(storageKeys.user)
        }
      }
      try {
        const me = await useApi().auth.me()
        setUser(me)
        chooseClinic(me)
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
