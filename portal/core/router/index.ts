import { createRouter, createWebHistory, type Router } from 'vue-router'
import { runtimeConfig } from '@/core/config/runtimeConfig'
import { platform } from '@/core/platform'
import { bindRouter } from '@/core/session/navigation'
import { sessionGuard } from '@/core/session/guard'
import { reportFatalError } from '@/core/frame/fatalError'
import { routes } from './routes'

declare module 'vue-router' {
  interface RouteMeta {
    frame?: boolean
  }
}

export function createAppRouter(): Router {
  const router = createRouter({
    history: createWebHistory(),
    routes,
    // Pages without the frame scroll the window: a new one opens at its top, a page gone back to
    // where it was left.
    scrollBehavior: (_to, _from, saved) => saved ?? { top: 0 },
  })
  router.beforeEach(sessionGuard)
  router.afterEach((to, _from, failure) => {
    if (!failure && runtimeConfig().ga4MeasurementId) platform().pageView(to.path, document.title)
  })
  // A screen's chunk that fails to load is a fatal error of the portal, not a blank page.
  router.onError((error) => reportFatalError(error))
  bindRouter(router)
  return router
}
