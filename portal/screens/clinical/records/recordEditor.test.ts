import { describe, expect, it } from 'vitest'
import type { Appointment, InventoryItem, MedicalRecord } from '@/core/api/types'
import type { MedicationForm } from './recordBody'
import {
  appointmentFitsType, emptyMedication, emptySoap, formLineAmount, hasDuplicateTimes, hasUnsavedChanges, linesTotal, medicationFormOf,
  newRecordErrors, prefillKind, priceFromStock, recordTypeOf, screenPhotos, supplyFormOf, timeErrors, togglePreset, visitEditErrors,
  visitOptions, visitsOf, type NewRecordChoices,
} from './recordEditor'

const med = (over: Partial<MedicationForm> = {}): MedicationForm => ({ ...emptyMedication(), name: 'Amoxicillin', ...over })

describe('times of day', () => {
  it('marks each repeat of a time in a named line only', () => {
    const lines = [med({ times: ['08:00', '12:00', '08:00'] }), med({ name: ' ', times: ['19:00', '19:00'] }), med({ times: ['08:00', '19:00'] })]
    expect(timeErrors(lines)).toEqual([['Giờ này bị trùng', '', 'Giờ này bị trùng'], ['', ''], ['', '']])
    expect(hasDuplicateTimes(lines)).toBe(true)
    expect(hasDuplicateTimes(lines.slice(1))).toBe(false)
  })

  it('a preset adds its time when absent and takes all its entries away when present', () => {
    expect(togglePreset(['19:00'], '08:00')).toEqual(['19:00', '08:00'])
    expect(togglePreset(['08:00', '12:00', '08:00'], '08:00')).toEqual(['12:00'])
  })
})

describe('line amounts', () => {
  it.each([
    ['50.000', '0', 50_000],
    ['50000', '', 50_000],
    ['50.000', '2', 100_000],
    ['12.500', '1,5', 18_750],
    ['', '3', 0],
    ['0', '3', 0],
  ])('price %s × quantity "%s" is %i', (unitPriceText, quantityText, amount) => {
    expect(formLineAmount({ unitPriceText, quantityText })).toBe(amount)
  })

  it('totals only the lines with a price', () => {
    expect(linesTotal([{ unitPriceText: '5.000', quantityText: '14' }, { unitPriceText: '', quantityText: '2' }])).toBe(70_000)
  })
})

describe('stock pickers', () => {
  const items = [
    { id: 'i1', name: 'Amoxicillin', unit: 'viên', sellingPrice: 5000, isActive: true },
    { id: 'i2', name: 'Men tiêu hoá', unit: 'gói', sellingPrice: null, isActive: true },
    { id: 'i3', name: 'Thuốc cũ', unit: 'lọ', sellingPrice: 90000, isActive: false },
  ] as InventoryItem[]

  it.each([
    ['an item with a price fills an empty price', 'Amoxicillin', '', '5000'],
    ['a typed price is left untouched', 'Amoxicillin', '7000', '7000'],
    ['an item without a price gives none', 'Men tiêu hoá', '', ''],
    ['a hidden item is not offered', 'Thuốc cũ', '', ''],
    ['a free name gives none', 'Khác', '', ''],
  ])('%s', (_, name, current, price) => {
    expect(priceFromStock(items, name, current)).toBe(price)
  })
})

describe('filling the form from stored lines', () => {
  it('counts days from the dates and reads a missing quantity as 1 and a missing price as empty', () => {
    expect(medicationFormOf({ id: 'm1', name: 'A', timesOfDay: ['08:00'], startDate: '2026-03-02T02:30:00Z', endDate: '2026-03-09T02:30:00Z', quantity: 1.5, unitPrice: 5000 }))
      .toEqual({ id: 'm1', name: 'A', dosage: '', times: ['08:00'], daysText: '7', instructions: '', unitPriceText: '5000', quantityText: '1,5' })
    expect(medicationFormOf({ id: 'm2', name: 'B', startDate: null, endDate: null, quantity: null, unitPrice: null }))
      .toMatchObject({ daysText: '', quantityText: '1', unitPriceText: '' })
    expect(supplyFormOf({ id: 's1', itemName: 'Cát', category: null })).toMatchObject({ category: 'OTHER', quantityText: '1' })
  })
})

describe('related appointments and prefill', () => {
  const appointment = (categories: (string | null)[]): Appointment => ({
    id: 'a1', status: 'COMPLETED', requestedAt: '2026-03-02T02:00:00Z',
    services: categories.map((category, i) => ({ id: `s${i}`, name: `DV ${i}`, category })),
  })

  it.each<[string, (string | null)[], string | null, string, boolean]>([
    ['first service decides the type', ['VACCINE', 'CHECKUP'], 'VACCINE', 'CHECKUP', true],
    ['a category that is no record type leaves the type', ['TRANSPORT'], null, 'CHECKUP', false],
    ['no services', [], null, '', true],
  ])('%s', (_, categories, type, filter, fits) => {
    expect(recordTypeOf(appointment(categories))).toBe(type)
    expect(appointmentFitsType(appointment(categories), filter)).toBe(fits)
  })

  it('falls back to the single service when the list is empty', () => {
    expect(recordTypeOf({ ...appointment([]), service: { id: 's', name: 'Tắm', category: 'GROOMING' } })).toBe('GROOMING')
  })

  it.each([
    [{ customerId: 'c', petId: 'p', appointmentId: 'a' }, 'appointment'],
    [{ customerId: 'c', petId: 'p' }, 'customer'],
    [{ customerId: 'c', appointmentId: 'a' }, null],
    [{}, null],
  ] as const)('query %j prefills from %s', (query, kind) => {
    expect(prefillKind(query)).toBe(kind)
  })
})

describe('validation', () => {
  const choices = (over: Partial<NewRecordChoices> = {}): NewRecordChoices => ({
    ...emptySoap(), customerId: 'c', petId: 'p', appointmentId: '', type: '', title: ' ', ...over,
  })

  it('a new record needs its type, title and the four SOAP notes', () => {
    expect(newRecordErrors(choices({ customerId: '', petId: '' }), false)).toEqual({
      customerId: 'Vui lòng chọn khách hàng',
      petId: 'Vui lòng chọn thú cưng',
      type: 'Vui lòng chọn loại khám',
      title: 'Vui lòng nhập tiêu đề',
      subjective: 'Vui lòng nhập nội dung Chủ quan (S)',
      objective: 'Vui lòng nhập nội dung Khách quan (O)',
      assessment: 'Vui lòng nhập nội dung Đánh giá (A)',
      plan: 'Vui lòng nhập nội dung Kế hoạch (P)',
    })
  })

  it('an appended examination needs its appointment and a title but no notes', () => {
    expect(newRecordErrors(choices(), true)).toEqual({
      type: 'Chọn "Lịch hẹn liên quan" là buổi khám lần này để gắn vào hồ sơ',
      title: 'Vui lòng nhập chẩn đoán / tiêu đề',
    })
    expect(newRecordErrors(choices({ appointmentId: 'a1', title: 'Tái khám' }), true)).toEqual({})
  })

  it('an edited visit needs a reason only when existing lines changed', () => {
    const soap = { subjective: 'S', objective: 'O', assessment: 'A', plan: 'P', careInstructions: '', reason: '  ' }
    expect(visitEditErrors(soap, false)).toEqual({})
    expect(visitEditErrors(soap, true)).toEqual({ reason: 'Vui lòng nhập lý do khi sửa/xoá thuốc hoặc đồ cần mua đã có sẵn' })
    expect(visitEditErrors({ ...soap, plan: ' ', reason: 'Kê nhầm' }, true)).toEqual({ plan: 'Vui lòng nhập nội dung Kế hoạch (P)' })
  })
})

describe('visits of a record', () => {
  const record: MedicalRecord = {
    id: 'r1', title: 'Viêm da', visitDate: '2026-03-02T02:00:00Z', subjective: 'cũ', attachments: [{ id: 'f', fileUrl: 'u' }],
    visits: [
      { id: 'v1', title: 'Viêm da', visitDate: '2026-03-02T02:00:00Z' },
      { id: 'v2', title: 'Tái khám', visitDate: '2026-03-09T02:00:00Z' },
      { id: 'v3', title: 'Tái khám lần 2', visitDate: '2026-03-16T02:00:00Z' },
    ],
  }

  it('offers the visits newest first, the newest marked', () => {
    expect(visitOptions(record).map((o) => o.label)).toEqual(['16/03/2026 · Tái khám lần 2 (gần nhất)', '09/03/2026 · Tái khám', '02/03/2026 · Viêm da'])
    expect(visitsOf(record).at(-1)!.id).toBe('v3')
  })

  it('a record without visits is its own single visit', () => {
    expect(visitsOf({ ...record, visits: [] })).toEqual([expect.objectContaining({ id: 'r1', subjective: 'cũ', attachments: [{ id: 'f', fileUrl: 'u' }] })])
  })

  it('counts changes that switching visits would lose', () => {
    const loaded = { soap: emptySoap(), medications: [med({ id: 'm1' })], supplies: [] }
    const draft = { ...loaded, soap: emptySoap(), medications: [med({ id: 'm1' })], newPhotos: 0, deletedPhotos: 0, appointmentPicked: false }
    expect(hasUnsavedChanges(draft, loaded)).toBe(false)
    expect(hasUnsavedChanges({ ...draft, medications: [med({ id: 'm1', times: [''] })] }, loaded)).toBe(false)
    expect(hasUnsavedChanges({ ...draft, soap: { ...emptySoap(), plan: 'x' } }, loaded)).toBe(true)
    expect(hasUnsavedChanges({ ...draft, medications: [...draft.medications, med({ name: 'Men' })] }, loaded)).toBe(true)
    expect(hasUnsavedChanges({ ...draft, deletedPhotos: 1 }, loaded)).toBe(true)
  })
})

describe('picked photos', () => {
  const file = (name: string, type: string, mb: number) => {
    const f = new File(['x'], name, { type })
    Object.defineProperty(f, 'size', { value: mb * 1024 * 1024 })
    return f
  }

  it('skips non-images quietly and refuses those over 15 MB by name', () => {
    const { accepted, tooLarge } = screenPhotos([file('a.png', 'image/png', 20), file('b.jpg', 'image/jpeg', 14), file('c.pdf', 'application/pdf', 1), file('d.webp', 'image/webp', 15)])
    expect(accepted.map((f) => f.name)).toEqual(['b.jpg', 'd.webp'])
    expect(tooLarge.map((f) => f.name)).toEqual(['a.png'])
  })
})
