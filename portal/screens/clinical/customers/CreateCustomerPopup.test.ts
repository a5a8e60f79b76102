import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { ApiError, setApi } from '@/core/api'
import { fakeApi, type OperationMock } from '@/core/api/fakeApi'
import { SnackbarService } from '@/core/services/snackbar'
import AddPetPopup from './AddPetPopup.vue'
import CreateCustomerPopup from './CreateCustomerPopup.vue'
import PetForm from './PetForm.vue'

let wrapper: VueWrapper | undefined
// jsdom lays nothing out and has no scrollIntoView; the popups' calls are recorded instead.
let scrolled: Element[] = []
Element.prototype.scrollIntoView = function (this: Element) { scrolled.push(this) }
let provider: {
  createUnclaimedCustomer: OperationMock<'provider', 'createUnclaimedCustomer'>
  addPetToUnclaimedCustomer: OperationMock<'provider', 'addPetToUnclaimedCustomer'>
}

beforeEach(() => {
  scrolled = []
  provider = {
    createUnclaimedCustomer: vi.fn(async (body: { fullName: string }) => ({ id: 'c9', fullName: body.fullName, status: 'UNCLAIMED' })),
    addPetToUnclaimedCustomer: vi.fn(async (_id: string, body: { name: string }) => ({ id: `p-${body.name}`, ...body })),
  }
  setApi(fakeApi({ provider }))
  vi.spyOn(SnackbarService, 'error')
  vi.spyOn(SnackbarService, 'success')
})

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  setApi(undefined)
  vi.restoreAllMocks()
})

const input = (placeholder: string) => document.querySelector(`input[placeholder="${placeholder}"]`) as HTMLInputElement
async function type(placeholder: string, value: string) {
  const el = input(placeholder)
  el.value = value
  el.dispatchEvent(new Event('input'))
  await flushPromises()
}
const press = async (text: string) => {
  ;[...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)!.click()
  await flushPromises()
}
const errors = () => [...document.querySelectorAll('[role="alert"]')].map((e) => e.textContent?.trim())

function fillPet(w: VueWrapper, index: number, name: string) {
  const form = w.findAllComponents(PetForm)[index]!
  const values: [string, unknown][] = [
    ['name', name], ['species', 'Hamster'], ['gender', 'FEMALE'], ['dob', new Date(2024, 0, 30)], ['weight', 0.2],
    ['allergies', ['Bụi', 'Hạt hướng dương']],
  ]
  for (const [field, value] of values) form.vm.$emit('change', field, value)
}

describe('CreateCustomerPopup', () => {
  async function open() {
    wrapper = mount(CreateCustomerPopup, { attachTo: document.body, props: { modelValue: false } })
    await wrapper.setProps({ modelValue: true })
    return wrapper
  }

  it('shows every error at once, sends nothing, and resets on the next opening', async () => {
    const w = await open()
    await type('09xx xxx xxx', '12')
    await press('Lưu khách hàng')
    expect(errors()).toEqual([
      'Vui lòng nhập họ tên khách hàng', 'Số điện thoại không hợp lệ', 'Vui lòng nhập email',
      'Vui lòng nhập tên thú cưng', 'Vui lòng chọn loài', 'Vui lòng chọn giới tính', 'Vui lòng chọn ngày sinh',
      'Vui lòng nhập cân nặng hợp lệ',
    ])
    expect(provider.createUnclaimedCustomer).not.toHaveBeenCalled()
    await type('09xx xxx xxx', '0912 345 678')
    expect(errors()).not.toContain('Số điện thoại không hợp lệ')
    expect(errors()).toContain('Vui lòng nhập tên thú cưng')
    w.findComponent(PetForm).vm.$emit('change', 'gender', 'MALE')
    await flushPromises()
    expect(errors()).not.toContain('Vui lòng chọn giới tính')
    expect(errors()).toContain('Vui lòng chọn loài')

    await press('Thêm thú cưng')
    expect(w.findAllComponents(PetForm)).toHaveLength(2)
    await w.setProps({ modelValue: false })
    await w.setProps({ modelValue: true })
    expect(w.findAllComponents(PetForm)).toHaveLength(1)
    expect(errors()).toEqual([])
    expect(input('09xx xxx xxx').value).toBe('')
  })

  it('brings the first error into sight and puts the caret in it', async () => {
    const w = await open()
    await type('Nguyễn Văn A', 'Lê Hoa')
    await type('09xx xxx xxx', '0912 345 678')
    await type('khachhang@gmail.com', 'hoa@example.vn')
    fillPet(w, 0, 'Bông')
    w.findComponent(PetForm).vm.$emit('change', 'weight', null)
    await press('Lưu khách hàng')
    expect(errors()).toEqual(['Vui lòng nhập cân nặng hợp lệ'])
    const focused = document.activeElement as HTMLElement
    expect(focused.getAttribute('aria-invalid')).toBe('true')
    expect(focused.closest('[data-testid="pet-card"]')).not.toBeNull()
    expect(scrolled).toEqual([focused])
  })

  it('creates the customer, then each pet in order; a failing pet is named and the rest still go', async () => {
    const w = await open()
    await type('Nguyễn Văn A', '  Lê Hoa ')
    await type('09xx xxx xxx', '0912345678')
    await type('khachhang@gmail.com', 'hoa@example.vn')
    await press('Thêm thú cưng')
    await press('Thêm thú cưng')
    fillPet(w, 0, 'Bông')
    fillPet(w, 1, 'Mực')
    fillPet(w, 2, ' ')
    w.findAllComponents(PetForm)[2]!.vm.$emit('change', 'name', 'Tạm')
    provider.addPetToUnclaimedCustomer
      .mockImplementationOnce(async () => ({ id: 'p1', name: 'Bông' }))
      .mockRejectedValueOnce(new ApiError({ method: 'POST', url: '/x', status: 400, data: { message: 'x' } }))
    await press('Lưu khách hàng')

    expect(provider.createUnclaimedCustomer).toHaveBeenCalledWith({ fullName: 'Lê Hoa', phone: '0912345678', email: 'hoa@example.vn' })
    expect(provider.addPetToUnclaimedCustomer.mock.calls.map(([id, body]) => [id, body.name, body.allergies])).toEqual([
      ['c9', 'Bông', 'Bụi, Hạt hướng dương'], ['c9', 'Mực', 'Bụi, Hạt hướng dương'], ['c9', 'Tạm', 'Bụi, Hạt hướng dương'],
    ])
    expect(SnackbarService.error).toHaveBeenCalledWith(
      'Đã tạo khách hàng "Lê Hoa" nhưng lỗi khi thêm thú cưng: Mực — vào trang chi tiết khách hàng để thêm lại.',
    )
    expect(w.emitted('created')).toEqual([[{ id: 'c9', fullName: 'Lê Hoa', status: 'UNCLAIMED' }]])
    expect(w.emitted('update:modelValue')?.at(-1)).toEqual([false])
  })

  it('stays open with its input when the customer cannot be created', async () => {
    const w = await open()
    await type('Nguyễn Văn A', 'Lê Hoa')
    await type('09xx xxx xxx', '0912345678')
    await type('khachhang@gmail.com', 'hoa@example.vn')
    fillPet(w, 0, 'Bông')
    provider.createUnclaimedCustomer.mockRejectedValueOnce(
      new ApiError({ method: 'POST', url: '/api/v1/provider/customers', status: 409, data: { message: 'Số điện thoại này đã có' } }),
    )
    await press('Lưu khách hàng')
    expect(SnackbarService.error).toHaveBeenCalledWith('Số điện thoại này đã có')
    expect(provider.addPetToUnclaimedCustomer).not.toHaveBeenCalled()
    expect(w.emitted('created')).toBeUndefined()
    expect(input('Nguyễn Văn A').value).toBe('Lê Hoa')
  })
})

describe('AddPetPopup', () => {
  it('clears a field error on change, reports the pet, and keeps input on failure', async () => {
    wrapper = mount(AddPetPopup, { attachTo: document.body, props: { modelValue: true, customerId: 'c1' } })
    await press('Lưu thú cưng')
    expect(errors()).toHaveLength(5)
    fillPet(wrapper, 0, 'Bông')
    await flushPromises()
    expect(errors()).toEqual([])

    provider.addPetToUnclaimedCustomer.mockRejectedValueOnce(new Error(''))
    await press('Lưu thú cưng')
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể thêm thú cưng')
    expect(input('Tên bé...').value).toBe('Bông')

    await press('Lưu thú cưng')
    expect(provider.addPetToUnclaimedCustomer).toHaveBeenLastCalledWith('c1', expect.objectContaining({ name: 'Bông', species: 'Hamster' }))
    expect(SnackbarService.success).toHaveBeenCalledWith('Thêm thú cưng thành công')
    expect(wrapper.emitted('created')).toHaveLength(1)
  })

  it('a weight typed the Vietnamese way, 6,5, is sent as six and a half kilograms', async () => {
    wrapper = mount(AddPetPopup, { attachTo: document.body, props: { modelValue: true, customerId: 'c1' } })
    fillPet(wrapper, 0, 'Bông')
    await type('0,0', '6,5')
    await press('Lưu thú cưng')
    expect(provider.addPetToUnclaimedCustomer).toHaveBeenLastCalledWith('c1', expect.objectContaining({ weightKg: 6.5 }))
  })
})
