import type { Router } from 'vue-router'

let bound: Router | undefined

/** The session navigates through the app's router, bound once at start (or by a test). */
export function bindRouter(router: Router | undefined) {
  bound = router
}

export async function navigate(path: string) {
  if (!bound) return
  try {
    await bound.push(path)
  } catch (error) {
    console.error('Navigation failed:', error)
  }
}

/** The `redirect` query of the route being shown (the sign-in screen's). */
export function currentRedirect(): unknown {
  const value = bound?.currentRoute.value.query.redirect
  return Array.isArray(value) ? value[0] : value
}
