import type { RouteLocationNormalized, RouteLocationRaw } from 'vue-router'
import { isPublicPath } from './rules'
import { useSessionStore } from './store'

/** Runs before every navigation: waits for the restoration, keeps signed-out users on public screens. */
export async function sessionGuard(to: RouteLocationNormalized): Promise<true | RouteLocationRaw> {
  const session = useSessionStore()
  if (session.token && session.refreshToken && !session.isRehydrated) await session.rehydrate()
  if (!session.isAuthenticated && !isPublicPath(to.path)) {
    return { path: '/login', query: { redirect: to.fullPath } }
  }
  if (session.isAuthenticated && to.path === '/login') return '/'
  return true
}
