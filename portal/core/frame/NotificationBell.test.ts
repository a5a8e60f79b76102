import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { setApi } from '@/core/api'
import { fakeApi } from '@/core/api/fakeApi'
import type { AppNotification } from '@/core/api/types'
import NotificationBell from './NotificationBell.vue'

const notification = (id: string, type: string, extra: Partial<AppNotification> = {}): AppNotification => ({
  id, type, title: `Tiêu đề ${id}`, content: 'Nội dung', createdAt: Date.now(), read: false, ...extra,
})

async function mountBell(ops: { unreadCount?: () => Promise<number>; list?: () => Promise<AppNotification[]> }) {
  const markRead = vi.fn(() => Promise.resolve())
  const markAllRead = vi.fn(() => Promise.resolve())
  setApi(fakeApi({ notification: { unreadCount: vi.fn(ops.unreadCount ?? (() => Promise.resolve(0))), list: ops.list, markRead, markAllRead } }))
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:rest(.*)*', component: { template: '<div />' } }] })
  await router.push('/')
  const wrapper = mount(NotificationBell, { props: { changes: 0 }, global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, router, markRead, markAllRead }
}

const badge = (wrapper: ReturnType<typeof mount>) => wrapper.find('[data-testid="notification-count"]')

afterEach(() => {
  vi.useRealTimers()
  setApi(undefined)
  document.body.innerHTML = ''
})

describe('NotificationBell', () => {
  it('counts again, and lists again when open, with each change the frame hears; Escape closes the panel', async () => {
    let unread = 1
    const list = vi.fn(() => Promise.resolve([notification('1', 'CHAT')]))
    const { wrapper } = await mountBell({ unreadCount: () => Promise.resolve(unread), list })
    expect(badge(wrapper).text()).toBe('1')
    unread = 2
    await wrapper.setProps({ changes: 1 })
    await flushPromises()
    expect(badge(wrapper).text()).toBe('2')
    expect(list).not.toHaveBeenCalled()

    await wrapper.get('button[aria-label="Thông báo"]').trigger('click')
    await flushPromises()
    await wrapper.setProps({ changes: 2 })
    await flushPromises()
    expect(list).toHaveBeenCalledTimes(2)

    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    expect(wrapper.find('[data-testid="notification-panel"]').exists()).toBe(false)
    expect(document.activeElement).toBe(wrapper.get('button[aria-label="Thông báo"]').element)
  })

  it('asks for the count at once and every 20 s, keeping the last count when a poll fails, until it goes away', async () => {
    vi.useFakeTimers()
    const answers = [() => Promise.resolve(3), () => Promise.reject(new Error('offline')), () => Promise.resolve(0)]
    const unreadCount = vi.fn(() => answers.shift()?.() ?? Promise.resolve(0))
    const { wrapper } = await mountBell({ unreadCount })
    expect(unreadCount).toHaveBeenCalledTimes(1)
    expect(badge(wrapper).text()).toBe('3')
    await vi.advanceTimersByTimeAsync(19_999)
    expect(unreadCount).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(unreadCount).toHaveBeenCalledTimes(2)
    expect(badge(wrapper).text()).toBe('3')
    await vi.advanceTimersByTimeAsync(20_000)
    expect(badge(wrapper).exists()).toBe(false)
    wrapper.unmount()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(unreadCount).toHaveBeenCalledTimes(3)
  })

  it('shows 99+ for 150; an AI check marks itself read and stays in the open panel; a booking opens its appointment', async () => {
    const { wrapper, router, markRead } = await mountBell({
      unreadCount: () => Promise.resolve(150),
      list: () => Promise.resolve([notification('1', 'AI_CHECK'), notification('2', 'BOOKING', { targetId: 'ap-9' }), notification('3', 'CHAT', { read: true })]),
    })
    expect(badge(wrapper).text()).toBe('99+')
    await wrapper.get('button[aria-label="Thông báo"]').trigger('click')
    await flushPromises()
    const rows = () => wrapper.findAll('[data-testid="notification-row"]')
    expect(rows().map((r) => r.attributes('data-read'))).toEqual(['false', 'false', 'true'])

    await rows()[0].trigger('click')
    await flushPromises()
    expect(markRead).toHaveBeenCalledWith('1')
    expect(badge(wrapper).text()).toBe('99+')
    expect(wrapper.find('[data-testid="notification-panel"]').exists()).toBe(true)
    expect(rows()[0].attributes('data-read')).toBe('true')
    expect(router.currentRoute.value.path).toBe('/')

    await rows()[1].trigger('click')
    await flushPromises()
    expect(badge(wrapper).text()).toBe('99+')
    expect(wrapper.find('[data-testid="notification-panel"]').exists()).toBe(false)
    expect(router.currentRoute.value.path).toBe('/appointments/ap-9')

    // A read row opens without asking the server again.
    await wrapper.get('button[aria-label="Thông báo"]').trigger('click')
    await flushPromises()
    await rows()[2].trigger('click')
    await flushPromises()
    expect(markRead).toHaveBeenCalledTimes(2)
    expect(router.currentRoute.value.path).toBe('/messages')
  })

  it('counts down by one for a read row, and read-all clears the count and every mark', async () => {
    const { wrapper, markAllRead } = await mountBell({
      unreadCount: () => Promise.resolve(100),
      list: () => Promise.resolve([notification('1', 'AI_CHECK'), notification('2', 'AI_CHECK')]),
    })
    const bell = wrapper.get('button[aria-label="Thông báo"]')
    await bell.trigger('click')
    await flushPromises()
    expect(badge(wrapper).text()).toBe('99+')
    await wrapper.findAll('[data-testid="notification-row"]')[0].trigger('click')
    await flushPromises()
    expect(badge(wrapper).text()).toBe('99')
    await wrapper.get('button:not([aria-label])').trigger('click')
    await flushPromises()
    expect(markAllRead).toHaveBeenCalledTimes(1)
    expect(badge(wrapper).exists()).toBe(false)
    expect(wrapper.findAll('[data-testid="notification-row"]').map((r) => r.attributes('data-read'))).toEqual(['true', 'true'])
    expect(wrapper.text()).not.toContain('Đánh dấu đã đọc tất cả')
  })

  it('shows "Đang tải..." while the list loads and an empty list when it fails', async () => {
    let fail!: (error: Error) => void
    const { wrapper } = await mountBell({ list: () => new Promise((_, reject) => { fail = reject }) })
    await wrapper.get('button[aria-label="Thông báo"]').trigger('click')
    expect(wrapper.text()).toContain('Đang tải...')
    fail(new Error('500'))
    await flushPromises()
    expect(wrapper.text()).toContain('Chưa có thông báo nào')
  })
})
