import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createRouter, createWebHistory } from 'vue-router'
import AppBackButton from './AppBackButton.vue'

const blank = { render: () => null }

async function routerAt(paths: string[]) {
  window.history.replaceState(null, '', '/')
  const router = createRouter({
    history: createWebHistory(),
    routes: ['/', '/customers', '/customers/:id'].map((path) => ({ path, component: blank })),
  })
  await router.replace(paths[0]!)
  for (const path of paths.slice(1)) await router.push(path)
  return router
}

async function press(router: Awaited<ReturnType<typeof routerAt>>) {
  const wrapper = mount(AppBackButton, { props: { to: '/customers' }, global: { plugins: [router] } })
  expect(wrapper.attributes('aria-label')).toBe('Quay lại danh sách')
  const moved = new Promise<void>((resolve) => router.afterEach(() => resolve()))
  await wrapper.trigger('click')
  await moved
  return router.currentRoute.value.fullPath
}

describe('AppBackButton', () => {
  it('goes back one step when the portal has a previous entry', async () => {
    expect(await press(await routerAt(['/', '/customers/7']))).toBe('/')
  })

  it('opened directly, goes to its fallback path', async () => {
    expect(await press(await routerAt(['/customers/7']))).toBe('/customers')
  })
})
