import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { setApi } from '@/core/api'
import { fakeApi, type GroupMocks, type OperationMock } from '@/core/api/fakeApi'
import { CUSTOMER_SEARCH_DELAY_MS } from '@/core/customers/useCustomerSearch'
import type { ChatMessage, Conversation } from '@/core/api/types'
import { SnackbarService } from '@/core/services/snackbar'
import MessagesScreen from './MessagesScreen.vue'

let wrapper: VueWrapper | undefined
let chat: GroupMocks<'chat'>
let getProviderCustomers: OperationMock<'provider', 'getProviderCustomers'>

const talk = (customerId: string, customerName: string, unreadCount = 0): Conversation => ({
  customerId, customerName, lastMessage: 'Chào', lastSenderType: 'CUSTOMER', lastMessageAt: '2026-12-01T08:00:00Z', unreadCount,
})
const said = (id: string, customerId: string, content: string): ChatMessage => ({
  id, customerId, senderType: 'CUSTOMER', content, createdAt: '2026-12-01T08:00:00Z',
})

/** A promise the test settles when it chooses. */
function later<T>() {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((r) => { resolve = r })
  return { promise, resolve }
}

beforeEach(() => {
  setActivePinia(createPinia())
  chat = {
    getConversations: vi.fn(async () => [talk('a', 'An', 3), talk('b', 'Bình')]),
    getMessages: vi.fn(async (id: string) => [said(`${id}1`, id, `tin của ${id}`)]),
    sendMessage: vi.fn(),
  }
  getProviderCustomers = vi.fn(async () => ({
        items: [
          { id: 'z', fullName: 'Yến', status: 'ACTIVE' },
          { id: 'w', fullName: 'Chưa App', status: 'UNCLAIMED' },
          { id: 'c', fullName: 'Châu', status: 'ACTIVE' },
          { id: 'a', fullName: 'An', status: 'ACTIVE' },
        ],
        totalElements: 4,
      }))
  setApi(fakeApi({
    chat,
    provider: {
      getProviderCustomers,
      getProviderCustomerById: vi.fn(async (id: string) => ({ id, fullName: id })),
    },
    appointment: { getAppointments: vi.fn(async () => ({ items: [], totalElements: 0 })) },
  }))
  vi.spyOn(SnackbarService, 'error')
})

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  setApi(undefined)
  vi.useRealTimers()
  vi.restoreAllMocks()
})

async function mountScreen(path = '/messages') {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/messages', component: MessagesScreen }, { path: '/:rest(.*)*', component: { template: '<div />' } }],
  })
  await router.push(path)
  wrapper = mount(MessagesScreen, { attachTo: document.body, global: { plugins: [router] } })
  await flushPromises()
  return wrapper
}

const listed = (w: VueWrapper) => w.findAll('[data-testid="conversation"]').map((e) => e.attributes('data-customer-id'))
const threadText = (w: VueWrapper) => w.findAll('[data-testid="message-text"]').map((e) => e.text())

describe('MessagesScreen', () => {
  it('lists conversations, then app customers by name, and opens a customer named by the link without listing them', async () => {
    const w = await mountScreen('/messages?customerId=new&name=M%E1%BB%9Bi&phone=0900')
    expect(listed(w)).toEqual(['a', 'b', 'c', 'z'])
    expect(w.get('[data-testid="thread-name"]').text()).toBe('Mới')
    expect(w.text()).toContain('0900')
    expect(chat.getMessages).toHaveBeenCalledWith('new')

    await w.get('[data-customer-id="a"]').trigger('click')
    await flushPromises()
    expect(threadText(w)).toEqual(['tin của a'])
    expect(w.get('[data-customer-id="a"]').find('[data-testid="unread"]').exists()).toBe(false)
  })

  it('opens the conversation a later link names while the screen stays up', async () => {
    const w = await mountScreen('/messages?customerId=a')
    await w.vm.$router.push('/messages?customerId=b')
    await flushPromises()
    expect(w.get('[data-testid="thread-name"]').text()).toBe('Bình')
    expect(threadText(w)).toEqual(['tin của b'])
  })

  it('shows only the conversation opened last when an earlier thread answers late', async () => {
    const slow = later<ChatMessage[]>()
    chat.getMessages!.mockImplementationOnce(() => slow.promise)
    const w = await mountScreen()
    await w.get('[data-customer-id="a"]').trigger('click')
    await w.get('[data-customer-id="b"]').trigger('click')
    await flushPromises()
    slow.resolve([said('a1', 'a', 'tin cũ của a')])
    await flushPromises()
    expect(w.get('[data-testid="thread-name"]').text()).toBe('Bình')
    expect(threadText(w)).toEqual(['tin của b'])
    expect(w.get('[data-customer-id="a"]').find('[data-testid="unread"]').text()).toBe('3')
  })

  it('keeps the text when a send fails and clears it when the message is stored', async () => {
    const w = await mountScreen('/messages?customerId=b')
    const composer = w.get('textarea')
    await composer.setValue('  Dạ  ')
    chat.sendMessage!.mockRejectedValueOnce(new Error('down'))
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(SnackbarService.error).toHaveBeenCalledWith('Gửi tin nhắn thất bại')
    expect((composer.element as HTMLTextAreaElement).value).toBe('  Dạ  ')

    chat.sendMessage!.mockResolvedValueOnce({ ...said('r1', 'b', 'Dạ'), senderType: 'PROVIDER' })
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(chat.sendMessage).toHaveBeenLastCalledWith('b', 'Dạ')
    expect((composer.element as HTMLTextAreaElement).value).toBe('')
    expect(threadText(w)).toEqual(['tin của b', 'Dạ'])
    expect(listed(w)[0]).toBe('b')
    expect(w.get('[data-customer-id="b"] [data-testid="preview"]').text()).toBe('Bạn: Dạ')
  })

  it('finds any customer on the service as staff type, and says when that search failed', async () => {
    const w = await mountScreen()
    expect(getProviderCustomers).toHaveBeenLastCalledWith({ search: undefined, page: 0, size: 10 })
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    getProviderCustomers.mockResolvedValueOnce({ items: [{ id: 'd', fullName: 'Đặng Thị Mai', status: 'ACTIVE' }], totalElements: 31 } as never)
    await w.get('input[type="search"]').setValue('đặng')
    expect(w.get('[data-testid="customer-search-state"]').text()).toBe('Đang tìm khách hàng...')
    vi.advanceTimersByTime(CUSTOMER_SEARCH_DELAY_MS)
    await flushPromises()
    expect(getProviderCustomers).toHaveBeenLastCalledWith({ search: 'đặng', page: 0, size: 10 })
    expect(listed(w)).toEqual(['d'])
    expect(w.get('[data-testid="customer-search-state"]').text()).toContain('Còn 30 khách hàng khác')

    getProviderCustomers.mockRejectedValueOnce(new Error('down'))
    await w.get('input[type="search"]').setValue('an')
    vi.advanceTimersByTime(CUSTOMER_SEARCH_DELAY_MS)
    await flushPromises()
    expect(listed(w)).toEqual(['a'])
    expect(w.get('[data-testid="customer-search-state"]').text()).toContain('Không tìm được khách hàng')
    await w.get('[data-testid="customer-search-state"] button').trigger('click')
    await flushPromises()
    expect(listed(w)).toEqual(['a', 'c', 'z'])
  })
})
