import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { ApiError, setApi, type ApiClient } from '@/core/api'
import { SnackbarService } from '@/core/services/snackbar'
import EditCustomerPopup from './EditCustomerPopup.vue'
import EditPetPopup from './EditPetPopup.vue'

let wrapper: VueWrapper | undefined
let provider: Record<string, ReturnType<typeof vi.fn>>

beforeEach(() => {
  provider = {
    updateProviderCustomer: vi.fn(async (id: string, body: object) => ({ id, ...body })),
    updateProviderPet: vi.fn(async (_c: string, id: string, body: object) => ({ id, ...body })),
  }
  setApi({ provider } as unknown as ApiClient)
  vi.spyOn(SnackbarService, 'error')
  vi.spyOn(SnackbarService, 'success')
})

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  setApi(undefined)
  vi.restoreAllMocks()
})

const field = (label: string) => {
  const id = [...document.querySelectorAll('label')].find((l) => l.textContent?.trim() === label)?.getAttribute('for')
  return document.getElementById(id ?? '') as HTMLInputElement
}
async function type(label: string, value: string) {
  const el = field(label)
  el.value = value
  el.dispatchEvent(new Event('input'))
  await flushPromises()
}
const press = async (text: string) => {
  ;[...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent?.trim() === text)!.dispatchEvent(new Event('click'))
  await flushPromises()
}
const errors = () => [...document.querySelectorAll('[role="alert"]')].map((e) => e.textContent?.trim())

describe('EditCustomerPopup', () => {
  const customer = { id: 'c1', fullName: 'Lê Hoa', phone: '0912 345 679', email: 'hoa@example.vn', status: 'UNCLAIMED' }

  it('checks like creation, shows a taken phone under the phone field, and sends the corrected facts trimmed', async () => {
    wrapper = mount(EditCustomerPopup, { props: { modelValue: true, customer }, attachTo: document.body })
    expect(field('Số điện thoại').value).toBe('0912 345 679')
    await type('Số điện thoại', '12')
    await type('Email', 'hoa@')
    await press('Lưu thay đổi')
    expect(errors()).toEqual(['Số điện thoại không hợp lệ', 'Email không hợp lệ'])
    expect(provider.updateProviderCustomer).not.toHaveBeenCalled()

    await type('Số điện thoại', ' 0912 345 678 ')
    await type('Email', 'hoa@example.vn')
    const taken = 'Số điện thoại này đã có trong danh sách khách hàng của phòng khám.'
    provider.updateProviderCustomer!.mockRejectedValueOnce(new ApiError({ method: 'PATCH', url: '/x', status: 409, data: { message: taken } }))
    await press('Lưu thay đổi')
    expect(errors()).toEqual([taken])
    expect(SnackbarService.error).toHaveBeenCalledWith(taken)

    await press('Lưu thay đổi')
    expect(provider.updateProviderCustomer).toHaveBeenLastCalledWith('c1', { fullName: 'Lê Hoa', phone: '0912 345 678', email: 'hoa@example.vn' })
    expect(wrapper.emitted('saved')).toHaveLength(1)
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual([false])
  })
})

describe('EditPetPopup', () => {
  const pet = { id: 'p1', name: 'Mực', species: 'DOG', gender: 'MALE', dob: '2024-01-29T17:00:00.000Z', weightKg: 6.5, allergies: 'Bụi', sterilized: false }

  it('for a claimed customer offers and sends only the clinical facts', async () => {
    wrapper = mount(EditPetPopup, { props: { modelValue: true, customerId: 'c1', pet, clinicalOnly: true }, attachTo: document.body })
    expect(field('Tên thú cưng')).toBeNull()
    expect(field('Cân nặng (kg)').value).toBe('6,5')
    await type('Cân nặng (kg)', '7,2')
    await press('Lưu thay đổi')
    expect(provider.updateProviderPet).toHaveBeenCalledWith('c1', 'p1', { weightKg: 7.2, allergies: 'Bụi', healthStatus: 'STABLE' })
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã cập nhật thông tin thú cưng')
  })

  it('for a walk-in customer corrects every fact and keeps the popup open when refused', async () => {
    wrapper = mount(EditPetPopup, { props: { modelValue: true, customerId: 'c1', pet, clinicalOnly: false }, attachTo: document.body })
    await type('Tên thú cưng', 'Mực Con')
    provider.updateProviderPet!.mockRejectedValueOnce(new Error(''))
    await press('Lưu thay đổi')
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể cập nhật thông tin thú cưng')
    expect(field('Tên thú cưng').value).toBe('Mực Con')
    await press('Lưu thay đổi')
    expect(provider.updateProviderPet).toHaveBeenLastCalledWith('c1', 'p1', expect.objectContaining({
      name: 'Mực Con', species: 'DOG', weightKg: 6.5, breed: null, sterilized: false, healthStatus: 'STABLE',
    }))
  })
})
