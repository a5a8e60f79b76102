import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { Router } from 'vue-router'
import { ApiError } from '@/core/api'
import type { FakeOperations, GroupMocks } from '@/core/api/fakeApi'
import type { Appointment, Customer } from '@/core/api/types'
import { ConfirmService } from '@/core/services/confirm'
import { ImageViewerService } from '@/core/services/imageViewer'
import { SnackbarService } from '@/core/services/snackbar'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import AppointmentDetailScreen from './AppointmentDetailScreen.vue'

useScreenHarness()
let router: Router
let appointment: GroupMocks<'appointment'>
let inventory: GroupMocks<'inventory'>
let staff: GroupMocks<'staff'>

const booking = (extra: Partial<Appointment> = {}): Appointment => ({
  id: 'abcdef12-3456', status: 'CONFIRMED', requestedAt: '2030-01-07T02:00:00Z',
  customer: { id: 'c1', fullName: 'Lê Hoa', phone: '0901234567' }, pet: { id: 'p1', name: 'Mực' },
  services: [{ id: 's1', name: 'Khám', price: 200_000 }, { id: 's2', name: 'Tiêm', price: 100_000 }], ...extra,
})

const owner: Customer = { id: 'c1', fullName: 'Lê Hoa', status: 'CLAIMED', pets: [{ id: 'p1', name: 'Mực', breed: null, weightKg: 6.5 }] }

function operations(current: Appointment): FakeOperations {
  appointment = {
    getAppointmentDetails: vi.fn(async () => structuredClone(current)),
    completeAppointment: vi.fn(async () => undefined),
    markNoShow: vi.fn(async () => undefined),
    assignStaff: vi.fn(async (_id, staffUserId) => ({ ...structuredClone(current), assignedStaffId: staffUserId })),
  }
  inventory = {
    getItems: vi.fn(async () => [
      { id: 'i1', name: 'Bông gạc', unit: 'gói', isActive: true, quantityOnHand: 5, reorderThreshold: 1, isLowStock: false, isExpiringSoon: false },
      { id: 'i2', name: 'Cồn', unit: 'chai', isActive: true, quantityOnHand: 5, reorderThreshold: 1, isLowStock: false, isExpiringSoon: false },
      { id: 'i3', name: 'Ngừng bán', unit: 'hộp', isActive: false, quantityOnHand: 0, reorderThreshold: 1, isLowStock: false, isExpiringSoon: false },
    ]),
    getUsagesForAppointment: vi.fn(async () => [{ id: 'u1', itemName: 'Bông gạc', quantity: 2.5, unit: 'gói' }]),
  }
  staff = { listStaff: vi.fn(async () => [{ staffId: 'm1', userId: 'vet1', fullName: 'BS. Minh', email: 'm@x', staffRole: 'VET' }]) }
  return {
    appointment,
    inventory,
    staff,
    provider: {
      getProviderCustomerById: async () => owner,
      getPetMedicalRecords: async () => [],
      getProviderServices: async () => [],
      getProviderProfile: async () => ({ id: 'prov', name: 'PK' }),
    },
  }
}

async function openScreen(current: Appointment, change: (given: FakeOperations) => void = () => {}) {
  const api = operations(current)
  change(api)
  const mounted = await mountScreen(AppointmentDetailScreen, {
    api,
    route: { path: `/appointments/${current.id}`, pattern: '/appointments/:id', others: ['/appointments', '/records/new', '/records/:id', '/messages', '/appointments/:id/receipt'] },
  })
  router = mounted.router!
}

const text = (testId: string) => document.querySelector(`[data-testid="${testId}"]`)?.textContent?.replace(/\s+/g, ' ').trim() ?? ''
const lines = (testId: string) => [...document.querySelectorAll(`[data-testid="${testId}"] p`)].map((p) => p.textContent?.trim())
const actionBar = () => [...document.querySelectorAll('[data-testid="action-bar"] button')].map((b) => b.textContent?.trim())
const button = (label: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement
async function press(label: string) {
  button(label).click()
  await flushPromises()
}

describe('AppointmentDetailScreen', () => {
  it.each([
    ['PENDING', ['Sửa lịch hẹn', 'Xác nhận lịch', 'Từ chối', 'Gửi tin nhắn']],
    ['CONFIRMED', ['Sửa lịch hẹn', 'Hoàn thành khám', 'Hoàn thành và thêm bệnh án', 'Khách không đến', 'Hủy lịch', 'Gửi tin nhắn']],
    ['COMPLETED', ['Sửa lịch hẹn', 'Xuất biên nhận', 'Gửi tin nhắn']],
    ['CANCELLED', ['Gửi tin nhắn']],
    ['NO_SHOW', ['Sửa lịch hẹn', 'Gửi tin nhắn']],
  ])('offers the actions of a %s booking', async (status, shown) => {
    await openScreen(booking({ status }))
    expect(actionBar()).toEqual(shown)
    // The supplies used are asked for only once the visit is closed.
    expect(inventory.getUsagesForAppointment).toHaveBeenCalledTimes(status === 'COMPLETED' ? 1 : 0)
  })

  it('shows the price with a discount and its reason, and no no-show warning for a reliable owner', async () => {
    await openScreen(booking({ priceAdjustmentAmount: -50_000, priceAdjustmentReason: 'Khách quen', customer: { id: 'c1', fullName: 'Lê Hoa', noShowCount: 0 } }))
    expect(lines('price')).toEqual(['Giá: 300.000đ', 'Giảm giá: 50.000đ — Khách quen', 'Tổng cộng: 250.000đ'])
    expect(text('owner')).not.toContain('no-show')
    expect(text('time')).toContain('Thứ Hai, 07/01/2030')
    expect(text('pet')).toContain('Giống hỗn hợp')
    expect(text('pet')).toContain('6,5 kg')
  })

  it('warns about earlier no-shows and shows the supplies of a completed visit', async () => {
    await openScreen(booking({ status: 'COMPLETED', customer: { id: 'c1', fullName: 'Lê Hoa', noShowCount: 2 }, services: [] }))
    expect(text('no-show')).toBe('Khách này đã lỡ hẹn (no-show) 2 lần')
    expect(text('usages')).toBe('Vật tư đã dùng:Bông gạc × 2,5 gói')
    expect(lines('price')).toEqual(['Giá: N/A'])
  })

  it('completes with the lines that name an item and a quantity, dropping the rest', async () => {
    await openScreen(booking())
    await press('Hoàn thành khám')
    expect(text('supply-lines')).toContain('Chưa chọn vật tư nào.')
    await press('Thêm vật tư')
    await press('Thêm vật tư')
    const lines = [...document.querySelectorAll<HTMLElement>('[data-testid="supply-line"]')]
    for (const [line, item] of [[lines[0]!, 'Bông gạc (gói)'], [lines[1]!, 'Cồn (chai)']] as const) {
      line.querySelector<HTMLButtonElement>('[aria-haspopup="listbox"]')!.click()
      await flushPromises()
      const options = [...document.querySelectorAll<HTMLElement>('[role="option"]')].map((o) => o.textContent?.trim())
      expect(options).not.toContain('Ngừng bán (hộp)')
      ;[...document.querySelectorAll<HTMLElement>('[role="option"]')].find((o) => o.textContent?.trim() === item)!.click()
      await flushPromises()
    }
    const quantity = lines[0]!.querySelector<HTMLInputElement>('input[placeholder="SL"]')!
    quantity.value = '2'
    quantity.dispatchEvent(new Event('input'))
    await flushPromises()

    appointment.completeAppointment!.mockRejectedValueOnce(new ApiError({ method: 'PATCH', url: '/complete', status: 409, data: { message: 'Không đủ tồn kho' } }))
    await press('Hoàn thành')
    expect(SnackbarService.error).toHaveBeenCalledWith('Không đủ tồn kho')
    expect(document.querySelectorAll('[data-testid="supply-line"]')).toHaveLength(2)

    await press('Hoàn thành')
    expect(appointment.completeAppointment).toHaveBeenLastCalledWith('abcdef12-3456', { items: [{ inventoryItemId: 'i1', quantity: 2 }] })
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã hoàn thành lịch hẹn cho bé Mực')
    expect(document.querySelector('[data-testid="supply-lines"]')).toBeNull()
    expect(appointment.getAppointmentDetails).toHaveBeenCalledTimes(2)
  })

  it('completes without supplies as an empty list, then opens the record editor', async () => {
    await openScreen(booking())
    await press('Hoàn thành và thêm bệnh án')
    await press('Hoàn thành')
    expect(appointment.completeAppointment).toHaveBeenCalledWith('abcdef12-3456', { items: [] })
    expect(router.currentRoute.value.fullPath).toBe('/records/new?customerId=c1&petId=p1&appointmentId=abcdef12-3456')
  })

  it('assigns staff, and sends nothing when "Chưa phân công" is chosen while nobody is assigned', async () => {
    await openScreen(booking())
    const trigger = document.querySelector<HTMLButtonElement>('[data-testid="staff"] [aria-haspopup="listbox"]')!
    const choose = async (label: string) => {
      trigger.click()
      await flushPromises()
      ;[...document.querySelectorAll<HTMLElement>('[role="option"]')].find((o) => o.textContent?.trim() === label)!.click()
      await flushPromises()
    }
    await choose('Chưa phân công')
    expect(appointment.assignStaff).not.toHaveBeenCalled()
    await choose('BS. Minh')
    expect(appointment.assignStaff).toHaveBeenCalledWith('abcdef12-3456', 'vet1')
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã phân công nhân viên')
    expect(trigger.textContent).toContain('BS. Minh')
  })

  it.each([
    ['records the no-show and reloads', undefined, 'Đã ghi nhận khách không đến', 2],
    ['falls back to its own text for a failure without a reason', new Error(''), 'Có lỗi xảy ra', 1],
  ])('marks a no-show after asking: %s', async (_case, failure, toastText, loads) => {
    await openScreen(booking())
    if (failure) appointment.markNoShow!.mockRejectedValueOnce(failure)
    await press('Khách không đến')
    expect(ConfirmService.state).toMatchObject({
      title: 'Đánh dấu khách không đến',
      message: 'Xác nhận khách của bé Mực không đến khám? Việc này được ghi vào lịch sử no-show của khách.',
      confirmText: 'Không đến', cancelText: 'Đóng', variant: 'danger',
    })
    await ConfirmService.confirm()
    await flushPromises()
    expect(appointment.markNoShow).toHaveBeenCalledWith('abcdef12-3456')
    expect(failure ? SnackbarService.error : SnackbarService.success).toHaveBeenCalledWith(toastText)
    expect(appointment.getAppointmentDetails).toHaveBeenCalledTimes(loads)
  })

  it('tells in the reason popup what happens to the booking', async () => {
    await openScreen(booking())
    await press('Hủy lịch')
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain('Lý do sẽ được gửi tới chủ nuôi. Lịch hẹn sẽ bị huỷ.')
  })

  it('opens pictures in the viewer and documents in a new window', async () => {
    const opened = vi.spyOn(window, 'open').mockReturnValue(null)
    const viewer = vi.spyOn(ImageViewerService, 'openImageViewer')
    await openScreen(booking({
      attachments: [
        { id: 'a1', fileUrl: '/files/a.jpg', fileType: 'image' },
        { id: 'a2', fileUrl: '/files/result.pdf', fileType: 'document' },
        { id: 'a3', fileUrl: '/files/b.jpg', fileType: 'image' },
      ],
    }))
    document.querySelectorAll<HTMLButtonElement>('[aria-label="Xem ảnh"]')[1]!.click()
    expect(viewer).toHaveBeenCalledWith(['/files/a.jpg', '/files/b.jpg'], 1)
    document.querySelector<HTMLButtonElement>('[aria-label="Mở tài liệu"]')!.click()
    expect(opened).toHaveBeenCalledWith('/files/result.pdf', '_blank', 'noopener')
  })

  it('opens the customer\'s conversation with the owner\'s name and phone', async () => {
    await openScreen(booking())
    await press('Gửi tin nhắn')
    expect(router.currentRoute.value.path).toBe('/messages')
    expect(router.currentRoute.value.query).toEqual({ customerId: 'c1', name: 'Lê Hoa', phone: '0901234567' })
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã mở cuộc trò chuyện với khách hàng!')
  })

  it('says the booking was not found when it cannot be loaded', async () => {
    await openScreen(booking(), () => {
      appointment.getAppointmentDetails = vi.fn(async () => { throw new ApiError({ method: 'GET', url: '/x', status: 404, data: { message: 'Không tìm thấy lịch hẹn.' } }) })
    })
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải chi tiết lịch hẹn')
    expect(document.body.textContent).toContain('Không tìm thấy lịch hẹn này')
    expect(actionBar()).toEqual([])
  })

  const offline = () => Promise.reject(new Error('offline'))
  it.each<[string, string, string, (api: FakeOperations) => void]>([
    ['the pet\'s records', 'records', 'Chưa có lịch sử bệnh án', (api) => { api.provider!.getPetMedicalRecords = offline }],
    ['the supplies used', 'usages', 'Vật tư đã dùng', () => { inventory.getUsagesForAppointment = vi.fn(offline) }],
    ['the staff list', 'staff', 'BS. Minh', () => { staff.listStaff = vi.fn(offline) }],
    ['the pet\'s details', 'pet', '6,5 kg', (api) => { api.provider!.getProviderCustomerById = offline }],
  ])('shows %s as failed with "Thử lại", never as none', async (_, block, shownWhenLoaded, fail) => {
    await openScreen(booking({ status: 'COMPLETED' }), fail)
    expect(text(block)).toContain('Thử lại')
    expect(text(block)).not.toContain(shownWhenLoaded)
  })
})
