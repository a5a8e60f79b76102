import { describe, expect, it } from 'vitest'
import type { ChatMessage, Conversation, Customer } from '@/core/api/types'
import {
  asChatMessage, countsAsUnread, filterConversations, mergeConversations, nextAppointment, onlineIds, presencePlan,
  withMessage, withPresence, withThreadMessage,
} from './conversationList'

const talk = (customerId: string, extra: Partial<Conversation> = {}): Conversation => ({
  customerId, customerName: `Khách ${customerId}`, lastMessage: 'chào', lastSenderType: 'CUSTOMER',
  lastMessageAt: '2026-12-01T08:00:00Z', unreadCount: 0, ...extra,
})
const customer = (id: string, fullName: string, status = 'ACTIVE', phone = ''): Customer => ({ id, fullName, status, phone })
const message = (extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id: 'm1', customerId: 'b', senderType: 'CUSTOMER', content: 'Bé ho', createdAt: '2026-12-01T08:00:00Z', ...extra,
})

describe('the conversation list', () => {
  it('keeps conversations as received, then adds the other app customers by name', () => {
    const list = mergeConversations(
      [talk('z', { customerOnline: true }), talk('a')],
      [customer('a', 'An'), customer('w', 'Walk-in', 'UNCLAIMED'), customer('y', 'Yến'), customer('c', 'Bình'), customer('z', 'Zô')],
    )
    expect(list.map((c) => c.customerId)).toEqual(['z', 'a', 'c', 'y'])
    expect(list[2]).toMatchObject({ customerName: 'Bình', lastMessage: '', lastSenderType: '', lastMessageAt: null, unreadCount: 0 })
    expect([...onlineIds(list)]).toEqual(['z'])
  })

  it.each([
    ['', ['a', 'b', 'c']],
    ['  NGUYỄN ', ['a']],
    ['0912', ['b']],
    ['x y', []],
  ])('search %j finds %j', (query, ids) => {
    const list = [
      talk('a', { customerName: 'Trần Nguyễn Lan' }),
      talk('b', { customerName: 'Lê Hà', customerPhone: '0912345678' }),
      talk('c', { customerName: null }),
    ]
    expect(filterConversations(list, query).map((c) => c.customerId)).toEqual(ids)
  })
})

describe('a live message', () => {
  const now = new Date('2026-12-02T09:30:00Z')
  const list = [talk('a'), talk('b', { unreadCount: 2 }), talk('c')]

  it.each([
    ['a customer message elsewhere', message(), null, true, 'Bé ho', 3],
    ['the same message in the open thread', message(), 'b', false, 'Bé ho', 2],
    ['a recall', message({ recalled: true }), null, false, 'Tin nhắn đã thu hồi', 2],
    ['a picture without text', message({ content: null, imageUrl: '/a.png' }), null, true, '[Hình ảnh]', 3],
    ['the clinic answering', message({ senderType: 'PROVIDER' }), null, false, 'Bé ho', 2],
  ] as const)('%s', (_, m, open, unread, preview, count) => {
    expect(countsAsUnread(m, open)).toBe(unread)
    const next = withMessage(list, m, unread, now)!
    expect(next.map((c) => c.customerId)).toEqual(['b', 'a', 'c'])
    expect(next[0]).toMatchObject({ lastMessage: preview, lastSenderType: m.senderType, lastMessageAt: now.toISOString(), unreadCount: count })
  })

  it('for a customer not listed asks for the list again', () => {
    expect(withMessage(list, message({ customerId: 'new' }), true, now)).toBeNull()
  })

  it('replaces a message of the thread by id and appends any other', () => {
    const thread = [message({ id: 'm1' }), message({ id: 'm2' })]
    expect(withThreadMessage(thread, message({ id: 'm1', recalled: true })).map((m) => [m.id, !!m.recalled]))
      .toEqual([['m1', true], ['m2', false]])
    expect(withThreadMessage(thread, message({ id: 'm3' })).map((m) => m.id)).toEqual(['m1', 'm2', 'm3'])
  })

  it('is ignored when its body is not a message', () => {
    for (const body of ['not json', '42', 'null', '{"id":"m1"}']) expect(asChatMessage(body)).toBeNull()
    expect(asChatMessage(JSON.stringify(message()))).toEqual(message())
  })
})

describe('presence', () => {
  it('subscribes each listed customer once and drops those no longer listed', () => {
    expect(presencePlan(['a', 'gone'], [talk('a'), talk('b')])).toEqual({ drop: ['gone'], add: ['b'] })
    expect(presencePlan([], [talk('a')])).toEqual({ drop: [], add: ['a'] })
  })

  it.each([
    ['{"userId":"b","online":true}', ['a', 'b']],
    ['{"userId":"a","online":false}', []],
    ['{"userId":"a"}', []],
    ['not json', ['a']],
    ['{"online":true}', ['a']],
  ])('after %s the online set is %j', (body, ids) => {
    expect([...withPresence(new Set(['a']), body)]).toEqual(ids)
  })
})

it('the next appointment is the earliest waiting or confirmed one', () => {
  const at = (id: string, status: string, requestedAt: string) => ({ id, status, requestedAt }) as never
  expect(nextAppointment([
    at('done', 'COMPLETED', '2026-12-03T08:00:00Z'),
    at('later', 'CONFIRMED', '2026-12-09T08:00:00Z'),
    at('soon', 'PENDING', '2026-12-04T08:00:00Z'),
  ])?.id).toBe('soon')
  expect(nextAppointment([at('x', 'CANCELLED', '2026-12-04T08:00:00Z')])).toBeNull()
})
