import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { setPlatform, browserPlatform } from '@/core/platform'
import { useSessionStore, type AuthUser } from '@/core/session'
import { setLocale } from '@/core/i18n'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import DefaultLayout from './DefaultLayout.vue'
import { clinicProfile, showClinicProfile } from './clinicProfile'

const user = (...ids: string[]): AuthUser => ({
  fullName: 'lan Nguyễn', email: 'lan@demo.test', providers: ids.map((providerId) => ({ providerId, providerName: `Phòng khám ${providerId}`, staffRole: 'VET' })),
})

useScreenHarness()

async function mountFrame(path: string, signedIn: AuthUser) {
  const getProviderProfile = vi.fn(async () => ({ name: 'PK Demo', providerType: 'VET_CLINIC', isVerified: true, phone: '0909' }))
  const session = useSessionStore()
  session.setUser(signedIn)
  session.setCurrentProviderId(signedIn.providers![0].providerId)
  const { wrapper, router } = await mountScreen(DefaultLayout, {
    api: { provider: { getProviderProfile }, notification: { unreadCount: async () => 0 }, chat: { getConversations: async () => [] } },
    route: { path, pattern: '/:rest(.*)*' },
  })
  return { wrapper, router: router!, session, getProviderProfile }
}

beforeEach(() => {
  localStorage.clear()
  clinicProfile.value = null
  localStorage.setItem('ternova_tour_seen', JSON.stringify({ '/customers/42': 1, '/': 1, '/customers': 1 }))
})

afterEach(() => {
  vi.useRealTimers()
  setPlatform(undefined)
  setLocale('vi')
})

describe('frame', () => {
  it('on a detail page: section title, bright icon, no highlight, clinic card, no switcher for one clinic', async () => {
    const { wrapper } = await mountFrame('/customers/42', user('p1'))
    expect(wrapper.get('[data-testid="page-title"]').text()).toBe('Khách hàng & Thú cưng')
    expect(wrapper.findAll('[aria-current="page"]')).toHaveLength(0)
    expect(wrapper.get('[data-tour="nav-customers"] i').attributes('data-bright')).toBe('true')
    expect(wrapper.get('[data-tour="nav-overview"] i').attributes('data-bright')).toBe('false')
    expect(wrapper.get('[data-testid="clinic-card"]').text()).toContain('PK Demo')
    expect(wrapper.get('[data-testid="clinic-name"]').attributes('title')).toBe('PK Demo')
    expect(wrapper.get('[data-testid="clinic-card"]').text()).toContain('Phòng khám thú y')
    expect(wrapper.find('[title="Đã xác minh"]').exists()).toBe(true)
    expect(wrapper.find('[data-testid="clinic-switcher"]').exists()).toBe(false)
    wrapper.unmount()
  })

  it('shows the profile a save answered with', async () => {
    const { wrapper } = await mountFrame('/settings', user('p1'))
    showClinicProfile({ name: 'PK Demo', providerType: 'VET_CLINIC', phone: '0911 222 333' })
    await flushPromises()
    expect(wrapper.get('[data-testid="clinic-card"]').text()).toContain('0911 222 333')
    wrapper.unmount()
  })

  it('asks for no clinic profile once signed out', async () => {
    const { wrapper, session, getProviderProfile } = await mountFrame('/settings', user('p1'))
    vi.mocked(console.error).mockClear()
    getProviderProfile.mockClear()
    session.clearAuthState()
    await flushPromises()
    expect(getProviderProfile).not.toHaveBeenCalled()
    expect(console.error).not.toHaveBeenCalled()
    expect(wrapper.get('[data-testid="clinic-card"]').text()).not.toContain('PK Demo')
    wrapper.unmount()
  })

  it('switching to another clinic stores it and reloads; the current one only closes the list', async () => {
    const reload = vi.fn()
    setPlatform({ ...browserPlatform, reload })
    const { wrapper, session } = await mountFrame('/', user('p1', 'p2'))
    const switcher = wrapper.get('[data-testid="clinic-switcher"]')
    expect(switcher.text()).toContain('Phòng khám p1')
    // Long names are cut to fit; the whole name shows on hover.
    expect(switcher.get('button').attributes('title')).toBe('Phòng khám p1')
    await switcher.get('button').trigger('click')
    expect(switcher.findAll('[role="option"] span').map((s) => s.attributes('title'))).toEqual(['Phòng khám p1', 'Phòng khám p2'])
    await switcher.findAll('[role="option"]')[0].trigger('click')
    expect(reload).not.toHaveBeenCalled()
    await switcher.get('button').trigger('click')
    await switcher.findAll('[role="option"]')[1].trigger('click')
    expect([session.currentProviderId, localStorage.getItem('current_provider_id'), reload.mock.calls.length]).toEqual(['p2', 'p2', 1])
    wrapper.unmount()
  })

  it('user menu shows the initial, the name and the logout word in the current locale', async () => {
    setLocale('en')
    const { wrapper } = await mountFrame('/', user('p1'))
    await wrapper.get('[data-testid="user-menu"]').trigger('click')
    expect(wrapper.get('[data-testid="user-menu"]').text()).toContain('L')
    expect(wrapper.get('[role="menu"]').text()).toContain('Hồ sơ của tôi')
    expect(wrapper.get('[role="menu"]').text()).toContain('Logout')
    wrapper.unmount()
  })

  it('below 1280 px the menu keeps to its icons and its expand button opens the full menu over the page', async () => {
    const narrow = vi.fn(() => ({ matches: false, addEventListener: vi.fn(), removeEventListener: vi.fn() }))
    vi.stubGlobal('matchMedia', narrow)
    try {
      const { wrapper } = await mountFrame('/', user('p1'))
      expect(narrow).toHaveBeenCalledWith('(min-width: 1280px)')
      expect(wrapper.get('[data-tour="nav-customers"]').attributes('title')).toBe('Khách hàng & Thú cưng')
      await wrapper.get('[aria-label="Mở rộng menu"]').trigger('click')
      expect(localStorage.getItem('sidebar_collapsed')).toBeNull()
      expect(wrapper.get('[data-testid="narrow-menu"]').text()).toContain('Khách hàng & Thú cưng')
      wrapper.unmount()
    } finally {
      vi.unstubAllGlobals()
    }
  })

  it('collapsing the menu is remembered', async () => {
    const { wrapper } = await mountFrame('/', user('p1'))
    await wrapper.get('[aria-label="Thu gọn menu"]').trigger('click')
    expect(localStorage.getItem('sidebar_collapsed')).toBe('true')
    expect(wrapper.get('[data-tour="nav-customers"]').attributes('title')).toBe('Khách hàng & Thú cưng')
    wrapper.unmount()
  })
})

describe('tour in the frame', () => {
  it('starts 700 ms after a new path, closes on Escape, and is remembered for that exact path', async () => {
    localStorage.setItem('ternova_tour_seen', '{}')
    vi.useFakeTimers()
    const { wrapper, router } = await mountFrame('/records', user('p1'))
    vi.advanceTimersByTime(699)
    await flushPromises()
    expect(document.querySelector('[data-testid="tour"]')).toBeNull()
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(document.querySelector('[data-testid="tour"]')?.textContent).toContain('Bước 1/3')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight' }))
    await flushPromises()
    expect(document.querySelector('[data-testid="tour"]')?.textContent).toContain('Bước 2/3')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    expect(document.querySelector('[data-testid="tour"]')).toBeNull()
    expect(JSON.parse(localStorage.getItem('ternova_tour_seen')!)).toEqual({ '/records': 1 })

    await router.push('/records/new')
    await router.push('/records')
    vi.advanceTimersByTime(1000)
    await flushPromises()
    expect(document.querySelector('[data-testid="tour"]')).toBeNull()
    wrapper.unmount()
  })
})
