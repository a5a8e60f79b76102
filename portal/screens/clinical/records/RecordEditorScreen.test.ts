import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { GroupMocks } from '@/core/api/fakeApi'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore } from '@/core/session'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import RecordEditorScreen from './RecordEditorScreen.vue'
import type { Appointment, MedicalRecord } from '@/core/api/types'

useScreenHarness()
let provider: GroupMocks<'provider'>
let appointment: GroupMocks<'appointment'>

const record: MedicalRecord = {
  id: 'r1', providerId: 'prov', petId: 'p1', petName: 'Bơ', customerName: 'Lê Hoa', recordType: 'CHECKUP', title: 'Viêm ruột',
  visitDate: '2026-03-02T02:00:00Z',
  visits: [
    { id: 'v1', title: 'Viêm ruột', visitDate: '2026-03-02T02:00:00Z', subjective: 'S1', objective: 'O1', assessment: 'A1', plan: 'P1' },
    {
      id: 'v2', title: 'Tái khám', visitDate: '2026-03-09T02:00:00Z', subjective: 'S2', objective: 'O2', assessment: 'A2', plan: 'P2',
      medications: [{ id: 'm1', name: 'Metronidazole', dosage: '1 viên', timesOfDay: ['08:00'], startDate: '2026-03-09T02:00:00Z', endDate: '2026-03-14T02:00:00Z' }],
    },
  ],
}

const completed: Appointment = {
  id: 'a1', status: 'COMPLETED', requestedAt: '2026-03-10T01:00:00Z', confirmedAt: '2026-03-10T03:30:00Z',
  pet: { id: 'p1', name: 'Bơ' }, services: [{ id: 's1', name: 'Tiêm phòng dại', category: 'VACCINE' }],
}

beforeEach(() => {
  const session = useSessionStore()
  session.setUser({ fullName: 'A', email: 'a@demo.test', providers: [{ providerId: 'prov', providerName: 'PK', staffRole: 'VET' }] })
  session.setCurrentProviderId('prov')
  provider = {
    getProviderMedicalRecordById: vi.fn(async () => structuredClone(record)),
    updateProviderMedicalRecord: vi.fn(async () => ({ id: 'v2' })),
    getProviderCustomers: vi.fn(async () => ({ items: [], totalElements: 0 })),
    getProviderCustomerById: vi.fn(async () => ({ id: 'c1', fullName: 'Lê Hoa', phone: '0912345678', status: 'UNCLAIMED', pets: [{ id: 'p1', name: 'Bơ', species: 'DOG' }] })),
    getPetMedicalRecords: vi.fn(async () => []),
  }
  appointment = {
    getAppointments: vi.fn(async () => ({ items: [], totalElements: 0 })),
    getAppointmentDetails: vi.fn(async () => structuredClone(completed)),
  }
})

afterEach(() => localStorage.clear())

async function open(path: string) {
  const { router } = await mountScreen(RecordEditorScreen, {
    api: { provider, appointment, inventory: { getItems: vi.fn(async () => []) } },
    route: { path, pattern: path.startsWith('/records/new') ? '/records/new' : '/records/:id/edit', others: ['/records', '/records/:id'] },
  })
  return router!
}

const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)
const field = (label: string) => {
  const id = [...document.querySelectorAll('label')].find((l) => l.textContent?.trim() === label)?.getAttribute('for')
  return document.getElementById(id ?? '') as HTMLButtonElement & HTMLInputElement
}

describe('new record prefilled from an appointment', () => {
  it('locks who, which pet, the kind and the date to the appointment\'s', async () => {
    await open('/records/new?customerId=c1&petId=p1&appointmentId=a1')
    for (const label of ['Khách hàng', 'Thú cưng', 'Loại khám', 'Lịch hẹn liên quan (tuỳ chọn)', 'Ngày khám']) {
      expect(field(label).disabled, label).toBe(true)
    }
    expect(field('Khách hàng').textContent).toContain('Lê Hoa - 0912345678')
    expect(field('Loại khám').textContent).toContain('Tiêm vaccine')
    const local = new Date('2026-03-10T03:30:00Z')
    expect(field('Ngày khám').textContent).toContain(`${String(local.getDate()).padStart(2, '0')}/03/2026`)
  })

  it('a failed prefill says so and leaves the form empty and open', async () => {
    appointment.getAppointmentDetails!.mockRejectedValueOnce(new Error('down'))
    await open('/records/new?customerId=c1&petId=p1&appointmentId=a1')
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải thông tin lịch hẹn để điền sẵn')
    expect(field('Khách hàng').disabled).toBe(false)
    expect(field('Khách hàng').textContent).toContain('Chọn khách hàng')
  })
})

describe('editing a visit', () => {
  it('refuses another clinic\'s record', async () => {
    provider.getProviderMedicalRecordById!.mockResolvedValueOnce({ ...record, providerId: 'other' })
    const router = await open('/records/r1/edit')
    expect(SnackbarService.error).toHaveBeenCalledWith('Bệnh án này thuộc phòng khám khác — bạn không có quyền sửa.')
    expect(router.currentRoute.value.path).toBe('/records')
  })

  it('starts on the newest visit and asks a reason before saving a changed dosage', async () => {
    const router = await open('/records/r1/edit')
    expect(field('Buổi khám đang sửa').textContent).toContain('09/03/2026 · Tái khám (gần nhất)')
    expect((document.querySelector('textarea[name="plan"]') as HTMLTextAreaElement).value).toBe('P2')

    const dosage = field('Liều dùng')
    dosage.value = '1/2 viên'
    dosage.dispatchEvent(new Event('input'))
    await flushPromises()
    expect(document.body.textContent).toContain('Bạn đang sửa/xoá thuốc hoặc đồ cần mua đã có sẵn')
    button('Lưu thay đổi')!.click()
    await flushPromises()
    expect(document.body.textContent).toContain('Vui lòng nhập lý do khi sửa/xoá thuốc hoặc đồ cần mua đã có sẵn')
    expect(provider.updateProviderMedicalRecord).not.toHaveBeenCalled()

    const reason = field('Lý do thay đổi')
    reason.value = ' Kê nhầm liều '
    reason.dispatchEvent(new Event('input'))
    button('Lưu thay đổi')!.click()
    await flushPromises()
    expect(provider.updateProviderMedicalRecord).toHaveBeenCalledWith('v2', expect.objectContaining({
      reason: 'Kê nhầm liều', plan: 'P2', medications: [expect.objectContaining({ id: 'm1', dosage: '1/2 viên', durationDays: 5 })],
    }))
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã cập nhật bệnh án')
    expect(router.currentRoute.value.path).toBe('/records/r1')
  })
})
