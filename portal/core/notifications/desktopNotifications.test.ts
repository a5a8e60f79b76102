import { beforeEach, describe, expect, it, vi } from 'vitest'
import {
  createDesktopNotifier,
  desktopNotice,
  parseAnnouncement,
  rememberDesktopNotifications,
  type Announcement,
  type DesktopNotice,
  type NotificationHost,
} from './desktopNotifications'
import { notificationsBlocked, useDesktopNotificationSwitch } from './useDesktopNotificationSwitch'

const clinic = 'Phòng khám Thú y An Bình'

const announced = (n: Partial<Announcement> & Pick<Announcement, 'type'>): Announcement => ({
  title: 'Tiêu đề',
  content: 'Nội dung',
  targetId: null,
  redirectLink: null,
  ...n,
})

describe('which announcement reaches the desktop, with which text and route', () => {
  it.each([
    {
      what: "an owner's booking opens the booking",
      n: announced({ type: 'BOOKING', title: 'Lịch hẹn mới', content: 'Lan đặt lịch cho Mít lúc 10:00 20/12/2026.', targetId: 'a/1' }),
      notice: { title: 'Lịch hẹn mới', body: `Lan đặt lịch cho Mít lúc 10:00 20/12/2026.\n${clinic}`, route: '/appointments/a%2F1' },
    },
    {
      what: "a customer's message opens that conversation",
      n: announced({ type: 'CHAT', title: 'Tin nhắn mới', content: 'Lan: Bé ăn được rồi', targetId: 'c1', redirectLink: '/messages?customerId=c1' }),
      notice: { title: 'Tin nhắn mới', body: `Lan: Bé ăn được rồi\n${clinic}`, route: '/messages?customerId=c1' },
    },
    {
      what: 'an approved reminder opens the reminders',
      n: announced({ type: 'REMINDER', title: 'Chủ nuôi đã duyệt nhắc lịch', content: 'Lan đã duyệt nhắc lịch Tiêm phòng cho Mít.', targetId: 'r1' }),
      notice: { title: 'Chủ nuôi đã duyệt nhắc lịch', body: `Lan đã duyệt nhắc lịch Tiêm phòng cho Mít.\n${clinic}`, route: '/reminders' },
    },
  ])('$what', ({ n, notice }) => {
    expect(desktopNotice(n, clinic)).toMatchObject(notice)
  })

  it('leaves what staff did themselves, and unknown kinds, to the bell', () => {
    for (const type of ['MEDICAL_RECORD', 'AI_CHECK', 'SOMETHING_NEW']) {
      expect(desktopNotice(announced({ type, targetId: 'x' }), clinic)).toBeNull()
    }
  })

  it('keeps the body to one line before the clinic name, however long or many-lined the message', () => {
    const long = announced({ type: 'CHAT', content: `Lan: dòng một\n\ndòng hai ${'a'.repeat(200)}`, redirectLink: '/messages?customerId=c1' })
    const [line, name, ...rest] = desktopNotice(long, clinic)!.body.split('\n')
    expect(line.startsWith('Lan: dòng một dòng hai a')).toBe(true)
    expect(line.length).toBe(120)
    expect(line.endsWith('…')).toBe(true)
    expect(name).toBe(clinic)
    expect(rest).toEqual([])
  })

  it('reads only well-formed announcements off the topic', () => {
    const good = { type: 'BOOKING', title: 'Lịch hẹn mới', content: 'x', targetId: 'a1', redirectLink: null }
    expect(parseAnnouncement(JSON.stringify(good))).toEqual(good)
    expect(parseAnnouncement(JSON.stringify({ type: 'CHAT', title: 't', content: 'c' }))).toEqual(
      { type: 'CHAT', title: 't', content: 'c', targetId: null, redirectLink: null })
    for (const bad of ['not json', 'null', '[]', '{"type":"CHAT","title":"t"}', '{"type":"CHAT","title":"t","content":"c","redirectLink":5}']) {
      expect(parseAnnouncement(bad)).toBeNull()
    }
  })
})

function fakeHost(permission: NotificationPermission = 'granted', focused = false) {
  const shown: { notice: DesktopNotice; click: () => void }[] = []
  const host = {
    permission: () => permission,
    requestPermission: vi.fn(async (): Promise<NotificationPermission> => permission),
    focused: () => focused,
    show: (notice: DesktopNotice, click: () => void) => { shown.push({ notice, click }) },
    focusWindow: vi.fn(() => {}),
  }
  return { host, shown }
}

const booking = JSON.stringify({ type: 'BOOKING', title: 'Lịch hẹn mới', content: 'Lan đặt lịch', targetId: 'a1' })

describe('the desktop notifier', () => {
  beforeEach(() => localStorage.clear())

  function notifier(host: NotificationHost, user: string | null = 'u1') {
    const navigate = vi.fn()
    const notify = createDesktopNotifier({ host, userKey: () => user, clinicName: () => clinic, navigate })
    return { notify, navigate }
  }

  it('raises a notice while the window is elsewhere, and its click brings the window up on the booking', () => {
    const { host, shown } = fakeHost()
    const { notify, navigate } = notifier(host)
    notify(booking)
    expect(shown.map((s) => s.notice.title)).toEqual(['Lịch hẹn mới'])
    shown[0].click()
    expect(host.focusWindow).toHaveBeenCalledOnce()
    expect(navigate).toHaveBeenCalledWith('/appointments/a1')
  })

  it.each([
    { what: 'the window has focus', host: () => fakeHost('granted', true).host, user: 'u1', off: [] },
    { what: 'the user switched them off', host: () => fakeHost().host, user: 'u1', off: ['u1'] },
    { what: 'the browser was not allowed', host: () => fakeHost('default').host, user: 'u1', off: [] },
    { what: 'nobody is signed in', host: () => fakeHost().host, user: null, off: [] },
  ])('stays quiet when $what', ({ host, user, off }) => {
    for (const u of off) rememberDesktopNotifications(u, false)
    const h = host()
    const show = vi.spyOn(h, 'show')
    notifier(h, user).notify(booking)
    expect(show).not.toHaveBeenCalled()
  })

  it("follows each user's own switch", () => {
    rememberDesktopNotifications('u1', false)
    const { host, shown } = fakeHost()
    notifier(host, 'u2').notify(booking)
    expect(shown).toHaveLength(1)
  })
})

describe('the settings switch', () => {
  beforeEach(() => localStorage.clear())

  it('asks the browser only when switched on, and stays off when refused', async () => {
    const { host } = fakeHost('denied')
    const toggle = useDesktopNotificationSwitch(host, () => 'u1')
    expect(toggle.on.value).toBe(false)
    expect(await toggle.set(true)).toBe(notificationsBlocked)
    expect(host.requestPermission).toHaveBeenCalledOnce()
    expect(toggle.on.value).toBe(false)
  })

  it('turns on once the browser allows it, and is remembered per user', async () => {
    let permission: NotificationPermission = 'default'
    const host = {
      ...fakeHost().host,
      permission: () => permission,
      requestPermission: vi.fn(async (): Promise<NotificationPermission> => (permission = 'granted')),
    }
    const toggle = useDesktopNotificationSwitch(host, () => 'u1')
    expect(toggle.on.value).toBe(false)
    expect(await toggle.set(true)).toBeNull()
    expect(toggle.on.value).toBe(true)

    expect(await toggle.set(false)).toBeNull()
    expect(useDesktopNotificationSwitch(host, () => 'u1').on.value).toBe(false)
    expect(useDesktopNotificationSwitch(host, () => 'u2').on.value).toBe(true)
    expect(host.requestPermission).toHaveBeenCalledOnce()
  })
})
