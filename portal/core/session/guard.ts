import type { RouteLocationNormalized, RouteLocationRaw } from 'vue-router'
import { storageKeys } from '@/core/api'
import { isPublicPath } from './rules'
import { useSessionStore } from './store'

/** Runs before every navigation: waits for the restoration, keeps signed-out users on public screens. */
export async function sessionGuard(to: RouteLocationNormalized): Promise<true | RouteLocationRaw> {
  const session = useSessionStore()
  const stored = localStorage.getItem(storageKeys.token) && localStorage.getItem(storageKeys.refreshToken)
  if (stored && !session.isRehydrated) await session.rehydrate()
  if (!session.isAuthenticated && !isPublicPath(to.path)) {
    return { path: '/login', query: { redirect: to.fullPath } }
  }
  if (session.isAuthenticated && to.path === '/login') return '/'
  return true
}
