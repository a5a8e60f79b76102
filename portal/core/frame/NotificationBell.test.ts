import { describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { ApiError } from '@/core/api'
import type { AppNotification } from '@/core/api/types'
import { SnackbarService } from '@/core/services/snackbar'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import NotificationBell from './NotificationBell.vue'

useScreenHarness()

const notification = (id: string, type: string, extra: Partial<AppNotification> = {}): AppNotification => ({
  id, type, title: `Tiêu đề ${id}`, content: 'Nội dung', createdAt: Date.now(), read: false, ...extra,
})

async function mountBell(ops: {
  unreadCount?: () => Promise<number>
  list?: () => Promise<AppNotification[]>
  markRead?: () => Promise<void>
}) {
  const markRead = vi.fn(ops.markRead ?? (() => Promise.resolve()))
  const markAllRead = vi.fn(() => Promise.resolve())
  const { wrapper, router } = await mountScreen(NotificationBell, {
    api: { notification: { unreadCount: vi.fn(ops.unreadCount ?? (() => Promise.resolve(0))), list: ops.list, markRead, markAllRead } },
    props: { changes: 0 },
    route: { path: '/', others: ['/:rest(.*)*'] },
  })
  return { wrapper, router: router!, markRead, markAllRead }
}

const badge = (wrapper: VueWrapper) => wrapper.find('[data-testid="notification-count"]')
const openPanel = async (wrapper: VueWrapper) => {
  await wrapper.get('button[aria-label="Thông báo"]').trigger('click')
  await flushPromises()
}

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

  it('shows "Đang tải..." while the list loads, a failed list as a failure with "Thử lại", never as "Chưa có thông báo nào"', async () => {
    let fail!: (error: Error) => void
    const list = vi.fn<() => Promise<AppNotification[]>>(() => new Promise((_, reject) => { fail = reject }))
    const { wrapper } = await mountBell({ list })
    await wrapper.get('button[aria-label="Thông báo"]').trigger('click')
    expect(wrapper.text()).toContain('Đang tải...')
    fail(new ApiError({ method: 'GET', url: '/api/v1/notifications', status: 500, data: { message: 'Máy chủ đang bảo trì' } }))
    await flushPromises()
    const failed = wrapper.get('[data-testid="load-failed"]')
    expect(failed.text()).toContain('Không thể tải thông báo')
    expect(failed.text()).toContain('Máy chủ đang bảo trì')
    expect(wrapper.text()).not.toContain('Chưa có thông báo nào')

    list.mockResolvedValueOnce([])
    await failed.get('button').trigger('click')
    await flushPromises()
    expect(wrapper.text()).toContain('Chưa có thông báo nào')
  })

  it('a row that cannot be marked read stays unread and counted, says so, and still opens its target', async () => {
    const { wrapper, router } = await mountBell({
      unreadCount: () => Promise.resolve(2),
      list: () => Promise.resolve([notification('1', 'BOOKING', { targetId: 'ap-1' })]),
      markRead: () => Promise.reject(new Error('offline')),
    })
    await openPanel(wrapper)
    await wrapper.get('[data-testid="notification-row"]').trigger('click')
    await flushPromises()
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể đánh dấu thông báo đã đọc')
    expect(badge(wrapper).text()).toBe('2')
    expect(router.currentRoute.value.path).toBe('/appointments/ap-1')
    await openPanel(wrapper)
    expect(wrapper.get('[data-testid="notification-row"]').attributes('data-read')).toBe('false')
  })
})
