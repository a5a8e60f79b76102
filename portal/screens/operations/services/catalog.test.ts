import { describe, expect, it } from 'vitest'
import {
  blankForm, categoryChips, categoryLabel, customBody, formFromService, formValues, priceText, shownServices, validateServiceForm,
  type ServiceForm,
} from './catalog'
import type { Service } from '@/core/api/types'

const service = (name: string, fields: Partial<Service> = {}): Service => ({
  serviceId: name, providerServiceId: `ps-${name}`, name, category: 'CHECKUP', configured: true, custom: false,
  price: 150000, priceType: 'FIXED', durationMinutes: 30, commissionRate: 0, isActive: true, ...fields,
})

const list = [
  service('Tiêm phòng dại', { category: 'VACCINE', isActive: false }),
  service('Ăn kiêng', { configured: false, providerServiceId: null, price: null, priceType: null }),
  service('Đưa đón', { category: 'TRANSPORT', isActive: false }),
  service('Tiêm 7 bệnh', { category: 'VACCINE' }),
  service('Khám tổng quát'),
  service('Bấm móng', { category: 'VACCINE', configured: false, providerServiceId: null }),
]

describe('shown services', () => {
  it.each<[string, Parameters<typeof shownServices>[1], string | null, string[]]>([
    ['all, configured first, Vietnamese order', 'all', null, ['Đưa đón', 'Khám tổng quát', 'Tiêm 7 bệnh', 'Tiêm phòng dại', 'Ăn kiêng', 'Bấm móng']],
    ['inactive vaccinations', 'inactive', 'VACCINE', ['Tiêm phòng dại']],
    ['active', 'active', null, ['Khám tổng quát', 'Tiêm 7 bệnh']],
    ['unconfigured', 'unconfigured', null, ['Ăn kiêng', 'Bấm móng']],
    ['a category no longer listed still filters', 'all', 'GROOMING', []],
  ])('%s', (_, tab, category, names) => {
    expect(shownServices(list, tab, category).map((s) => s.name)).toEqual(names)
  })

  it('offers chips only for present categories, in catalogue order', () => {
    expect(categoryChips(list).map((c) => c.label)).toEqual(['Khám bệnh', 'Tiêm phòng', 'Vận chuyển'])
    expect([categoryLabel('LAB_TEST'), categoryLabel('SPACE')]).toEqual(['Xét nghiệm', 'SPACE'])
  })

  it.each<[Partial<Service>, string]>([
    [{ price: 150000 }, '150.000đ'],
    [{ priceType: 'FROM', price: 1500000 }, 'Từ 1.500.000đ'],
    [{ priceType: 'CONTACT', price: 0 }, 'Liên hệ'],
    [{ price: null }, '—'],
    [{ configured: false }, '—'],
  ])('price %j → %s', (fields, text) => {
    expect(priceText(service('x', fields))).toBe(text)
  })
})

describe('service form', () => {
  const filled: ServiceForm = { ...blankForm(), name: 'Cắt móng', price: '50000', durationMinutes: 15 }

  it.each<[string, Partial<typeof filled>, 'configure' | 'custom', object]>([
    ['a complete form', {}, 'custom', {}],
    ['zero price and duration', { price: '0', durationMinutes: 0 }, 'configure',
      { price: 'Vui lòng nhập giá hợp lệ', durationMinutes: 'Vui lòng nhập thời lượng hợp lệ' }],
    ['contact price skips the price check', { priceType: 'CONTACT', price: '' }, 'configure', {}],
    ['commission of 100 is fine', { commission: 100 }, 'configure', {}],
    ['commission above 100', { commission: 100.5 }, 'configure', { commission: 'Hoa hồng phải trong khoảng 0-100%' }],
    ['a missing duration', { durationMinutes: null }, 'custom', { durationMinutes: 'Vui lòng nhập thời lượng hợp lệ' }],
    ['blank name of a custom service', { name: '  ' }, 'custom', { name: 'Vui lòng nhập tên dịch vụ' }],
  ])('%s', (_, change, kind, errors) => {
    expect(validateServiceForm({ ...filled, ...change }, kind)).toEqual(errors)
  })

  it('asks for a service in the configure dialog', () => {
    expect(validateServiceForm(filled, 'configure', false)).toEqual({ service: 'Vui lòng chọn dịch vụ' })
  })

  it('converts commission both ways and sends 0 for contact prices', () => {
    const form = formFromService(service('x', { commissionRate: 0.125, description: null, category: '' }))
    expect(form).toMatchObject({ commission: 12.5, price: '150000', description: '', category: 'OTHER' })
    expect(formValues(form)).toEqual({ price: 150000, priceType: 'FIXED', durationMinutes: 30, commissionRate: 0.125, isActive: true })
    expect(formValues({ ...form, priceType: 'CONTACT', commission: null })).toMatchObject({ price: 0, commissionRate: 0 })
    expect(formFromService(service('x', { commissionRate: 0, priceType: null, isActive: null }))).toMatchObject({ commission: null, priceType: 'FIXED', isActive: true })
    expect(formValues({ ...form, commission: 2.5 }).commissionRate).toBe(0.025)
    expect(customBody({ ...filled, name: '  Cắt móng ', description: ' ngắn ' })).toMatchObject({ name: 'Cắt móng', description: 'ngắn', category: 'CHECKUP' })
  })
})
