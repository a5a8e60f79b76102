import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { setApi } from '@/core/api'
import { fakeApi, type OperationMock } from '@/core/api/fakeApi'
import type { Appointment, Service } from '@/core/api/types'
import { useSessionStore } from '@/core/session/store'
import EditAppointmentPopup from './EditAppointmentPopup.vue'

let wrapper: VueWrapper | undefined
let updateAppointment: OperationMock<'appointment', 'updateAppointment'>

const services: Service[] = [
  { serviceId: 't1', providerServiceId: 'a', name: 'Khám', category: 'CHECKUP', configured: true, custom: false, price: 150_000, isActive: true },
  { serviceId: 't2', providerServiceId: 'b', name: 'Tiêm', category: 'VACCINE', configured: true, custom: false, price: 100_000, isActive: true },
]
// Far ahead, so the time check has nothing to say.
const booking = (extra: Partial<Appointment> = {}): Appointment => ({
  id: 'ap1', status: 'CONFIRMED', requestedAt: new Date(2030, 0, 7, 9, 0).toISOString(),
  customer: { id: 'c1', fullName: 'Lê Hoa' }, pet: { id: 'p1', name: 'Mực' },
  services: [{ id: 'a', name: 'Khám' }, { id: 'b', name: 'Tiêm' }], ...extra,
})

beforeEach(() => {
  setActivePinia(createPinia())
  updateAppointment = vi.fn(async (id) => booking({ id }))
  setApi(fakeApi({ appointment: { updateAppointment }, provider: { getProviderProfile: async () => ({ id: 'prov', name: 'PK' }) as never } }))
})

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  setApi(undefined)
  vi.restoreAllMocks()
})

async function open(appointment: Appointment, role = 'RECEPTIONIST') {
  const session = useSessionStore()
  session.user = { fullName: 'A', email: 'a@x', providers: [{ providerId: 'prov', providerName: 'PK', staffRole: role }] } as never
  session.currentProviderId = 'prov'
  wrapper = mount(EditAppointmentPopup, { attachTo: document.body, props: { modelValue: true, appointment, services } })
  await flushPromises()
}

const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement
async function press(text: string) {
  button(text).click()
  await flushPromises()
}
async function choose(label: string, option: string) {
  const trigger = [...document.querySelectorAll<HTMLButtonElement>('[aria-haspopup="listbox"]')]
    .find((t) => t.closest('div')?.parentElement?.textContent?.includes(label))!
  trigger.click()
  await flushPromises()
  ;[...document.querySelectorAll<HTMLElement>('[role="option"]')].find((o) => o.textContent?.trim() === option)!.click()
  await flushPromises()
}

describe('EditAppointmentPopup', () => {
  it('sends neither adjustment nor reason when the adjustment is left alone', async () => {
    await open(booking())
    await press('Lưu thay đổi')
    const body = updateAppointment.mock.calls[0]![1]
    expect(body).toMatchObject({ status: 'CONFIRMED', serviceIds: ['a', 'b'], providerNote: '' })
    expect(body).not.toHaveProperty('priceAdjustmentAmount')
    expect(body).not.toHaveProperty('reason')
    expect(body.requestedAt).toBe(body.confirmedAt)
  })

  it('asks why for a 10 % discount on 250.000đ and sends -25000 with the reason', async () => {
    await open(booking())
    await press('Giảm giá')
    await choose('Kiểu', 'Phần trăm dịch vụ')
    const percent = document.querySelector('input[placeholder="VD: 10"]') as HTMLInputElement
    percent.value = '10'
    percent.dispatchEvent(new Event('input'))
    await flushPromises()
    expect(document.body.textContent).toContain('Giảm giá: 25.000đ')
    await press('Lưu thay đổi')
    expect(updateAppointment).not.toHaveBeenCalled()
    expect(document.body.textContent).toContain('Vui lòng nhập lý do thay đổi')

    const reason = document.querySelector('textarea[placeholder^="VD: Phụ thu"]') as HTMLTextAreaElement
    reason.value = ' Khách quen '
    reason.dispatchEvent(new Event('input'))
    await press('Lưu thay đổi')
    expect(updateAppointment.mock.calls[0]![1]).toMatchObject({ priceAdjustmentAmount: -25_000, reason: 'Khách quen' })
  })

  it('locks services, status, time and adjustment of a completed visit for staff, yet keeps its past time', async () => {
    await open(booking({ status: 'COMPLETED', requestedAt: new Date(2025, 0, 6, 9, 0).toISOString(), priceAdjustmentAmount: 50_000 }))
    expect(document.querySelector('[data-testid="edit-lock"]')?.textContent).toContain('dịch vụ/trạng thái/thời gian/điều chỉnh giá')
    expect(button('Giảm giá').disabled).toBe(true)
    expect((document.querySelector('button[name="appointment-time"]') as HTMLButtonElement).disabled).toBe(true)
    await press('Lưu thay đổi')
    const body = updateAppointment.mock.calls[0]![1]
    expect(body.status).toBe('COMPLETED')
    expect(body).not.toHaveProperty('priceAdjustmentAmount')
  })

  it('leaves the time of a completed visit to the owner', async () => {
    await open(booking({ status: 'COMPLETED', requestedAt: new Date(2025, 0, 6, 9, 0).toISOString() }), 'OWNER')
    expect((document.querySelector('button[name="appointment-time"]') as HTMLButtonElement).disabled).toBe(false)
    expect(document.querySelector('textarea[placeholder^="VD: Phụ thu"]')).toBeNull()
  })

  it('asks the owner why a completed visit loses its surcharge', async () => {
    await open(booking({ status: 'COMPLETED', requestedAt: new Date(2025, 0, 6, 9, 0).toISOString(), priceAdjustmentAmount: 50_000 }), 'OWNER')
    expect(document.querySelector('[data-testid="edit-lock"]')).toBeNull()
    await press('Không điều chỉnh')
    await press('Lưu thay đổi')
    expect(updateAppointment).not.toHaveBeenCalled()
    expect(document.body.textContent).toContain('Vui lòng nhập lý do thay đổi')
  })
})
