import { describe, expect, it } from 'vitest'
import { isValidEmail, isValidPhone } from '@/core/clinic/contactRules'
import { emptyPet, petBody, validateCustomer, validatePet } from './customerForm'

describe('contact rules', () => {
  it.each([
    ['phone', '0912345678', true],
    ['phone', '  +84 912-345-678 ', true],
    ['phone', '1234567', false],
    ['phone', '1234 5678', true],
    ['phone', '+'.padEnd(22, '1'), false],
    ['phone', '09123x5678', false],
    ['phone', '84+912345678', false],
    ['email', 'lan.tran@example.vn', true],
    ['email', " o'neil+pets@mail.example.com ", true],
    ['email', '.lan@example.vn', false],
    ['email', 'lan..tran@example.vn', false],
    ['email', 'lan.@example.vn', false],
    ['email', 'lan@example', false],
    ['email', 'lan@-example.vn', false],
    ['email', 'lan@example.v', false],
    ['email', 'lân@example.vn', false],
  ])('%s %j → %s', (kind, text, valid) => {
    expect(kind === 'phone' ? isValidPhone(text) : isValidEmail(text)).toBe(valid)
  })

  it('reports every customer field at once, empty before malformed', () => {
    expect(validateCustomer({ fullName: '  ', phone: ' ', email: '' })).toEqual({
      fullName: 'Vui lòng nhập họ tên khách hàng',
      phone: 'Vui lòng nhập số điện thoại',
      email: 'Vui lòng nhập email',
    })
    expect(validateCustomer({ fullName: 'An', phone: '12ab', email: 'an@' })).toEqual({
      phone: 'Số điện thoại không hợp lệ',
      email: 'Email không hợp lệ',
    })
    expect(validateCustomer({ fullName: ' An ', phone: '0912 345 678', email: 'an@x.vn' })).toEqual({})
  })
})

describe('pet card', () => {
  const complete = { ...emptyPet(), name: 'Mít', species: 'DOG', gender: 'MALE', dob: new Date(2024, 0, 30), weight: 4.5 }

  it('names every missing field of an empty card', () => {
    expect(validatePet(emptyPet())).toEqual({
      name: 'Vui lòng nhập tên thú cưng',
      species: 'Vui lòng chọn loài',
      gender: 'Vui lòng chọn giới tính',
      dob: 'Vui lòng chọn ngày sinh',
      weight: 'Vui lòng nhập cân nặng hợp lệ',
    })
  })

  it.each([[0, false], [-1, false], [Number.NaN, false], [null, false], [4.5, true]])('weight %j valid: %s', (weight, ok) => {
    expect(validatePet({ ...complete, weight }).weight === undefined).toBe(ok)
  })

  it('sends allergies as one text and leaves out empty optional fields', () => {
    const body = petBody({ ...complete, name: ' Mít ', breed: ' Corgi ', allergies: ['Bụi', 'Sữa'], sterilized: true })
    expect(body).toEqual({
      name: 'Mít', species: 'DOG', gender: 'MALE', dob: new Date(2024, 0, 30).toISOString(), weightKg: 4.5,
      breed: 'Corgi', allergies: 'Bụi, Sữa', sterilized: true,
    })
    const bare = petBody({ ...complete, breed: '  ', species: 'Hamster' })
    expect(bare).not.toHaveProperty('allergies')
    expect(bare).not.toHaveProperty('breed')
    expect(bare.species).toBe('Hamster')
  })
})
