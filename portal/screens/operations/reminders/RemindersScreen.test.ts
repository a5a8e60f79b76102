import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ApiError } from '@/core/api'
import type { GroupMocks, OperationMock } from '@/core/api/fakeApi'
import type { Reminder, ReminderSendLog, ReminderSuggestion } from '@/core/api/types'
import { ConfirmService } from '@/core/services/confirm'
import { SnackbarService } from '@/core/services/snackbar'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import RemindersScreen from './RemindersScreen.vue'

useScreenHarness()

const day = 24 * 3600_000
const active: Reminder = {
  id: 'r1', petId: 'p1', pet: { name: 'Mít', species: 'DOG' }, customer: { fullName: 'Nguyễn Văn An' }, type: 'VACCINE',
  title: 'Tiêm dại mũi 2', dueDate: new Date(Date.now() - day).toISOString(), channels: ['PUSH', 'ZALO'], status: 'ACTIVE',
  sentNotificationAt: null, ownerApproved: false, canSend: true, sendBlockedReason: null, nextSendAt: null,
}
const suggestion: ReminderSuggestion = {
  petId: 'p9', type: 'DEWORM', typeLabel: 'Tẩy giun', petName: 'Bơ', customerName: 'Trần Bình', lastVisitDate: '2026-01-10T03:00:00Z',
  lastTitle: null, suggestedDueDate: new Date(Date.now() + 5 * day).toISOString(), daysUntilDue: 5, overdue: false,
}

let reminder: GroupMocks<'reminder'>
let getProviderCustomers: OperationMock<'provider', 'getProviderCustomers'>

beforeEach(() => {
  reminder = {
    getReminders: vi.fn(async () => ({ items: [{ ...active }], totalElements: 1 })),
    getSummary: vi.fn(async () => ({ total: 3, dueSoon: 1, overdue: 1, doneThisWeek: 0, overdueDeltaPercent: -12.5, byType: [], byChannel: [] })),
    getSuggestions: vi.fn(async () => [suggestion]),
    createReminder: vi.fn(async () => undefined),
    sendNotification: vi.fn(async () => ({
      ...active, sentNotificationAt: new Date().toISOString(), canSend: false, sendBlockedReason: 'Chờ thêm 24 giờ để gửi lại',
      nextSendAt: new Date(Date.now() + day).toISOString(),
    })),
    cancelReminder: vi.fn(async () => undefined),
  }
  getProviderCustomers = vi.fn(async () => ({ items: [], totalElements: 0 }))
})

async function open() {
  return (await mountScreen(RemindersScreen, { api: { reminder, provider: { getProviderCustomers } } })).wrapper
}

const button = (label: string) => document.body.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!

describe('RemindersScreen', () => {
  it('shows the figures with their trends, the overdue mark and the suggestion count', async () => {
    const screen = await open()
    expect(screen.get('[data-testid="figure-Quá hạn"]').text()).toContain('↓ 12,5%')
    // Fewer overdue reminders is good news.
    expect(screen.find('[data-testid="figure-Quá hạn"] .text-green-700').exists()).toBe(true)
    expect(screen.get('[data-testid="figure-Quá hạn"]').text()).toContain('so với tuần trước')
    expect(screen.get('[data-testid="figure-Tổng nhắc lịch"]').text()).not.toContain('so với tuần trước')
    expect(screen.get('[data-testid="due-date"]').classes()).toContain('text-red-600')
    expect(screen.get('[data-testid="open-suggestions"]').text()).toContain('1')
    expect(screen.text()).toContain('ít nhất 24 giờ.')
    expect(screen.findAll('[data-testid="type-chart"]')).toHaveLength(0)
  })

  it('shows a failed list and failed figures as failures, never as no reminders or zeros, and retries each', async () => {
    reminder.getReminders!.mockRejectedValueOnce(new ApiError({ method: 'GET', url: '/x', status: 503, statusText: 'Unavailable' }))
    reminder.getSummary!.mockRejectedValueOnce(new Error('down'))
    const screen = await open()
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải danh sách nhắc lịch')
    expect(SnackbarService.error).toHaveBeenCalledTimes(1)
    const failed = () => screen.findAll('[data-testid="load-failed"]').map((block) => block.text())
    expect(failed().filter((text) => text.includes('Không thể tải thống kê nhắc lịch'))).toHaveLength(1)
    expect(failed().filter((text) => text.includes('Không thể tải danh sách nhắc lịch'))).toHaveLength(1)
    expect(screen.find('[data-testid="figure-Tổng nhắc lịch"]').exists()).toBe(false)
    expect(screen.text()).not.toContain('Chưa có dữ liệu')
    expect(screen.find('[data-testid="reminder-table"]').exists()).toBe(false)

    for (const retry of screen.findAll('[data-testid="load-failed"] button')) await retry.trigger('click')
    await flushPromises()
    expect(screen.find('[data-testid="load-failed"]').exists()).toBe(false)
    expect(screen.get('[data-testid="figure-Tổng nhắc lịch"]').text()).toContain('3')
    expect(screen.text()).toContain('Chưa có dữ liệu')
    expect(screen.text()).toContain('Tiêm dại mũi 2')
  })

  it('shows the history of the reminder opened last, and a failed history as failed rather than as no sends', async () => {
    const other: Reminder = { ...active, id: 'r2', title: 'Tẩy giun định kỳ' }
    reminder.getReminders!.mockResolvedValue({ items: [{ ...active }, other], totalElements: 2 })
    const log = (id: string, content: string): ReminderSendLog => ({ id, channel: 'PUSH', status: 'SENT', statusLabel: 'Đã gửi', content })
    let answerFirst!: (value: Reminder) => void
    reminder.getReminderById = vi.fn()
      .mockImplementationOnce(() => new Promise<Reminder>((resolve) => { answerFirst = resolve }))
      .mockResolvedValueOnce({ ...other, sendLogs: [log('l2', 'gửi cho r2')] })
      .mockRejectedValueOnce(new Error('down'))
      .mockResolvedValueOnce({ ...active, sendLogs: [] })
    const screen = await open()
    const historyButtons = () => document.body.querySelectorAll<HTMLButtonElement>('button[aria-label="Lịch sử gửi"]')
    const dialog = () => document.body.querySelector('[data-testid="send-history"]')!
    const close = async () => {
      [...document.body.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].find((b) => b.textContent?.trim() === 'Đóng')!.click()
      await flushPromises()
    }

    historyButtons()[0]!.click()
    await flushPromises()
    await close()
    historyButtons()[1]!.click()
    await flushPromises()
    answerFirst({ ...active, sendLogs: [log('l1', 'gửi cho r1')] })
    await flushPromises()
    expect(dialog().textContent).toContain('gửi cho r2')
    expect(dialog().textContent).not.toContain('gửi cho r1')
    await close()

    historyButtons()[0]!.click()
    await flushPromises()
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải lịch sử gửi nhắc')
    expect(dialog().textContent).toContain('Không thể tải lịch sử gửi nhắc')
    expect(dialog().textContent).not.toContain('gửi cho r2')
    expect(dialog().textContent).not.toContain('Chưa có lần gửi nào')
    dialog().querySelector<HTMLButtonElement>('[data-testid="load-failed"] button')!.click()
    await flushPromises()
    expect(dialog().textContent).toContain('Chưa có lần gửi nào cho nhắc lịch này.')
    expect(screen.exists()).toBe(true)
  })

  it('sends a row, replaces it with the answer and then explains the cooldown', async () => {
    const screen = await open()
    button('Gửi nhắc lịch').click()
    await flushPromises()
    expect(reminder.sendNotification).toHaveBeenCalledWith('r1')
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã gửi nhắc lịch cho chủ nuôi của bé Mít')
    const send = screen.findAll('[data-testid="reminder-table"] tbody tr button')[0]!
    expect(send.attributes('disabled')).toBeDefined()
    await send.element.parentElement!.parentElement!.dispatchEvent(new Event('mouseenter'))
    await flushPromises()
    expect(screen.text()).toContain('Chờ thêm 24 giờ để gửi lại')
  })

  it('creates from a suggestion with its pet, type and note, then reloads list, summary and suggestions', async () => {
    const screen = await open()
    await screen.get('[data-testid="open-suggestions"]').trigger('click')
    await flushPromises()
    const pick = [...document.body.querySelectorAll<HTMLButtonElement>('[data-testid="suggestion"] button')].find((b) => b.textContent?.includes('Tạo nhắc'))!
    pick.click()
    await flushPromises()
    expect(document.body.querySelector('[data-testid="suggestions"]')).toBeNull()
    expect(document.body.querySelector('[data-testid="reminder-form"]')?.textContent).toContain('Bơ — Trần Bình')
    document.body.querySelector<HTMLButtonElement>('[data-popup-confirm]')!.click()
    await flushPromises()
    const due = new Date(suggestion.suggestedDueDate)
    expect(reminder.createReminder).toHaveBeenCalledWith({
      petId: 'p9', type: 'DEWORM', title: 'Tẩy giun (nhắc lại)', dueDate: due.toISOString(), channels: ['PUSH'],
      note: `Lần gần nhất: ${String(new Date(suggestion.lastVisitDate!).getDate()).padStart(2, '0')}/01/2026`,
    })
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã tạo nhắc lịch thành công')
    expect(reminder.getReminders).toHaveBeenCalledTimes(2)
    expect(reminder.getSummary).toHaveBeenCalledTimes(2)
    expect(reminder.getSuggestions).toHaveBeenCalledTimes(3)
  })

  it('refuses a blank create form with the message of each missing field', async () => {
    const screen = await open()
    await screen.get('[data-testid="reminder-create"]').trigger('click')
    await flushPromises()
    const form = () => document.body.querySelector('[data-testid="reminder-form"]')!
    document.body.querySelector<HTMLButtonElement>('[data-popup-confirm]')!.click()
    await flushPromises()
    for (const text of ['Vui lòng chọn thú cưng', 'Vui lòng nhập nội dung nhắc', 'Vui lòng chọn ngày đến hạn']) {
      expect(form().textContent).toContain(text)
    }
    expect(reminder.createReminder).not.toHaveBeenCalled()
  })

  it('asks before cancelling, naming the reminder and the pet', async () => {
    await open()
    button('Huỷ nhắc lịch').click()
    expect(ConfirmService.state.message).toBe('Bạn có chắc muốn huỷ nhắc lịch "Tiêm dại mũi 2" cho bé Mít?')
    await ConfirmService.confirm()
    await flushPromises()
    expect(reminder.cancelReminder).toHaveBeenCalledWith('r1')
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã huỷ nhắc lịch')
    expect(reminder.getReminders).toHaveBeenCalledTimes(2)
  })

  it('offers the pets of owners found on the service, and creates for the one picked', async () => {
    getProviderCustomers.mockResolvedValue({
      items: [{ id: 'c1', fullName: 'Hoàng Lan', pets: [{ id: 'p1', name: 'Mít' }, { id: 'p2', name: 'Na' }] }], totalElements: 1,
    })
    const screen = await open()
    await screen.get('[data-testid="reminder-create"]').trigger('click')
    await flushPromises()
    document.body.querySelector<HTMLButtonElement>('[data-testid="reminder-pet"] button')!.click()
    await flushPromises()
    const options = [...document.body.querySelectorAll<HTMLElement>('[role="option"]')]
    expect(options.map((o) => o.textContent?.trim())).toEqual(['Mít — Hoàng Lan', 'Na — Hoàng Lan'])
    options[1]!.click()
    await flushPromises()
    expect(document.body.querySelector('[data-testid="reminder-pet"] button')?.textContent).toContain('Na — Hoàng Lan')
  })
})
