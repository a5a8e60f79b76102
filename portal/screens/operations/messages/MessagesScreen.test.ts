import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { ApiError } from '@/core/api'
import type { FakeOperations, GroupMocks, OperationMock } from '@/core/api/fakeApi'
import { CUSTOMER_SEARCH_DELAY_MS } from '@/core/customers/useCustomerSearch'
import type { ChatMessage, Conversation, Customer } from '@/core/api/types'
import { SnackbarService } from '@/core/services/snackbar'
import { mountScreen as mountWith, useScreenHarness } from '@/core/testing/screenHarness'
import MessagesScreen from './MessagesScreen.vue'

useScreenHarness()
let chat: GroupMocks<'chat'>
let getProviderCustomers: OperationMock<'provider', 'getProviderCustomers'>
let getProviderCustomerById: OperationMock<'provider', 'getProviderCustomerById'>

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
  getProviderCustomerById = vi.fn(async (id: string) => ({ id, fullName: id, email: `${id}@khach.vn` }))
})

async function mountScreen(path = '/messages') {
  const api: FakeOperations = {
    chat,
    provider: { getProviderCustomers, getProviderCustomerById },
    appointment: { getAppointments: vi.fn(async () => ({ items: [], totalElements: 0 })) },
  }
  return (await mountWith(MessagesScreen, { api, route: { path, pattern: '/messages', others: ['/:rest(.*)*'] } })).wrapper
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

  it('shows only the conversation opened last when an earlier thread and customer answer late', async () => {
    const slow = later<ChatMessage[]>()
    const slowCustomer = later<Customer>()
    chat.getMessages!.mockImplementationOnce(() => slow.promise)
    getProviderCustomerById.mockImplementationOnce(() => slowCustomer.promise)
    const w = await mountScreen()
    await w.get('[data-customer-id="a"]').trigger('click')
    await w.get('[data-customer-id="b"]').trigger('click')
    await flushPromises()
    slow.resolve([said('a1', 'a', 'tin cũ của a')])
    slowCustomer.resolve({ id: 'a', fullName: 'An', email: 'an@khach.vn' })
    await flushPromises()
    expect(w.get('[data-testid="thread-name"]').text()).toBe('Bình')
    expect(threadText(w)).toEqual(['tin của b'])
    expect(w.get('[data-testid="customer-panel"]').text()).toContain('b@khach.vn')
    expect(w.get('[data-testid="customer-panel"]').text()).not.toContain('an@khach.vn')
    expect(w.get('[data-customer-id="a"]').find('[data-testid="unread"]').text()).toBe('3')
  })

  it('shows a list and a thread that could not be read as failed, with "Thử lại", never as no conversations or no messages', async () => {
    const down = new ApiError({ method: 'GET', url: '/x', status: 503, statusText: 'Unavailable' })
    chat.getConversations!.mockRejectedValueOnce(down)
    chat.getMessages!.mockRejectedValueOnce(down)
    const w = await mountScreen('/messages?customerId=b&name=B%C3%ACnh')
    const list = () => w.get('section[aria-label="Hội thoại"]')
    const thread = () => w.get('[data-testid="thread"]')
    expect(SnackbarService.error).toHaveBeenCalledWith('Không tải được danh sách hội thoại')
    expect(SnackbarService.error).toHaveBeenCalledWith('Không tải được tin nhắn')
    expect(list().get('[data-testid="load-failed"]').text()).toContain('Không tải được danh sách hội thoại')
    expect(list().text()).not.toContain('Chưa có hội thoại nào')
    expect(thread().get('[data-testid="load-failed"]').text()).toContain('Không tải được tin nhắn')
    expect(thread().text()).not.toContain('Nhắn tin để bắt đầu trò chuyện')

    await thread().get('[data-testid="load-failed"] button').trigger('click')
    await list().get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(threadText(w)).toEqual(['tin của b'])
    expect(listed(w)).toEqual(['a', 'b', 'c', 'z'])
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
