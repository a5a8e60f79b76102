import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { setApi } from '@/core/api'
import { fakeApi } from '@/core/api/fakeApi'
import type { SearchResults } from '@/core/api/types/search'
import { useSessionStore } from '@/core/session'
import CommandPalette from './CommandPalette.vue'

const none: SearchResults = { customers: [], pets: [], appointments: [], records: [], stockItems: [] }
const customer = (id: string, fullName: string): SearchResults => ({ ...none, customers: [{ id, fullName, phone: null }] })

let wrapper: VueWrapper | undefined
let router: Router
let answers: Map<string, { resolve: (r: SearchResults) => void; reject: (e: unknown) => void }>
const searchClinic = vi.fn((q: string) => new Promise<SearchResults>((resolve, reject) => answers.set(q, { resolve, reject })))

async function mountPalette(clinic = 'clinic-1') {
  setApi(fakeApi({ provider: { searchClinic } }))
  const session = useSessionStore()
  session.setUser({ id: 'u1', fullName: 'Lan', email: 'lan@demo.test', providers: [{ providerId: clinic, providerName: 'PK', staffRole: 'RECEPTIONIST' }] })
  session.setCurrentProviderId(clinic)
  router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:rest(.*)*', component: { template: '<div />' } }] })
  await router.push('/reviews')
  wrapper = mount(CommandPalette, { global: { plugins: [router] }, attachTo: document.body })
}

function press(key: string, target: EventTarget = document.body, init: KeyboardEventInit = {}) {
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }))
  return flushPromises()
}
const input = () => document.querySelector<HTMLInputElement>('[data-testid="palette-input"]')!
async function type(text: string) {
  input().value = text
  input().dispatchEvent(new Event('input'))
  await flushPromises()
}
const labels = () => [...document.querySelectorAll('[role="option"]')].map((o) => o.querySelector('span span')!.textContent)
const activeLabel = () => document.querySelector('[role="option"][aria-selected="true"] span span')?.textContent

beforeEach(() => {
  setActivePinia(createPinia())
  localStorage.clear()
  answers = new Map()
  searchClinic.mockClear()
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('CommandPalette', () => {
  it('opens on Ctrl+K with the actions and screens, walks them with the arrows and closes on Esc', async () => {
    await mountPalette()
    expect(document.querySelector('[data-testid="palette"]')).toBeNull()
    await press('k', document.body, { ctrlKey: true })
    expect(document.activeElement).toBe(input())
    expect(labels().slice(0, 4)).toEqual(['Thêm lịch hẹn', 'Tạo nhắc lịch', 'Nhập kho', 'Thêm khách hàng'])
    expect(document.querySelector('[data-testid="palette-shortcuts"]')!.textContent).toContain('Ctrl K')
    expect(activeLabel()).toBe('Thêm lịch hẹn')
    await press('ArrowUp', input())
    expect(activeLabel()).toBe(labels().at(-1))
    await press('ArrowDown', input())
    await press('ArrowDown', input())
    expect(activeLabel()).toBe('Tạo nhắc lịch')
    await press('Escape', input())
    expect(document.querySelector('[data-testid="palette"]')).toBeNull()
    expect(searchClinic).not.toHaveBeenCalled()
  })

  it('never shows an answer to an earlier text, however the answers arrive', async () => {
    await mountPalette()
    await press('k', document.body, { ctrlKey: true })
    await type('ng')
    await type('nguyen')
    expect(document.querySelector('[role="status"]')!.textContent).toContain('Đang tìm')
    answers.get('nguyen')!.resolve(customer('c2', 'Nguyễn Thị An'))
    await flushPromises()
    answers.get('ng')!.resolve(customer('c1', 'Ngô Văn Cũ'))
    await flushPromises()
    expect(labels()).toEqual(['Nguyễn Thị An'])
    expect(document.querySelector('[role="listbox"]')!.getAttribute('data-results-for')).toBe('nguyen')
    // A failure is said, with a retry, not shown as "nothing found".
    await type('nguyen van')
    answers.get('nguyen van')!.reject(new Error('network'))
    await flushPromises()
    expect(document.querySelector('[role="alert"]')!.textContent).toContain('Thử lại')
  })

  it('opens a result with Enter and offers it first next time, for this user and clinic only', async () => {
    await mountPalette()
    await press('k', document.body, { ctrlKey: true })
    await type('nguyen')
    answers.get('nguyen')!.resolve({ ...customer('c1', 'Nguyễn Thị An'), records: [{ id: 'r1', title: 'Viêm da', visitDate: '2026-03-01T02:00:00Z', petName: null, customerName: null }] })
    await flushPromises()
    await press('ArrowDown', input())
    expect(activeLabel()).toBe('Viêm da')
    await press('Enter', input())
    expect(router.currentRoute.value.fullPath).toBe('/records/r1')
    expect(document.querySelector('[data-testid="palette"]')).toBeNull()

    await press('k', document.body, { ctrlKey: true })
    expect(labels()[0]).toBe('Viêm da')
    expect(document.querySelector('[role="group"]')!.getAttribute('aria-label')).toBe('Gần đây')
    wrapper!.unmount()
    setActivePinia(createPinia())
    await mountPalette('clinic-2')
    await press('k', document.body, { ctrlKey: true })
    expect(labels()[0]).toBe('Thêm lịch hẹn')
  })

  it('turns "Nhập kho" into a stock item picker that opens the chosen item\'s receiving', async () => {
    await mountPalette()
    document.querySelector<HTMLButtonElement>('[data-testid="palette-open"]')!.click()
    await flushPromises()
    await type('nhap kho')
    expect(activeLabel()).toBe('Nhập kho')
    await press('Enter', input())
    expect(input().value).toBe('')
    await type('vaccine')
    answers.get('vaccine')!.resolve({ ...customer('c1', 'Vaccine Văn Tên'), stockItems: [{ id: 's1', name: 'Vaccine dại', unit: 'lọ', category: null }] })
    await flushPromises()
    expect(labels()).toEqual(['Vaccine dại'])
    await press('Enter', input())
    expect(router.currentRoute.value.fullPath).toBe('/inventory?item=s1&action=receive')
  })
})
