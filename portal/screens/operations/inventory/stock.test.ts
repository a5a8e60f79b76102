import { describe, expect, it } from 'vitest'
import type { InventoryBatch, InventoryItem } from '@/core/api/types/inventory'
import {
  batchBody, batchTitle, blankBatchForm, blankItemForm, categoryOptions, itemBody, shortDate, validateBatchForm, withUnit, writeOffBody,
} from './stock'

function item(over: Partial<InventoryItem>): InventoryItem {
  return {
    id: 'i', name: 'Gạc', unit: 'gói', category: null, reorderThreshold: 5, sellingPrice: null, quantityOnHand: 0,
    nearestExpiryDate: null, isLowStock: false, isExpiringSoon: false, isActive: true, ...over,
  }
}

describe('the item form', () => {
  it('proposes a threshold from the first unit chosen and never overwrites one', () => {
    let form = withUnit(blankItemForm(), 'gram', true)
    expect(form.threshold).toBe(200)
    form = withUnit(form, 'ml', true)
    expect(form.threshold).toBe(200)
    expect(withUnit(blankItemForm(), 'vỉ', true).threshold).toBe(5)
    expect(withUnit({ ...blankItemForm(), threshold: 7 }, 'viên', true).threshold).toBe(7)
    expect(withUnit(blankItemForm(), 'viên', false).threshold, 'the edit dialog never fills it').toBeNull()
  })

  it('sends trimmed texts and leaves empty optional fields out', () => {
    expect(itemBody({ name: ' Vaccine dại ', unit: ' lọ', threshold: null, category: '  ', sellingPrice: '' }))
      .toEqual({ name: 'Vaccine dại', unit: 'lọ' })
    expect(itemBody({ name: 'Gạc', unit: 'gói', threshold: 0, category: 'Vật tư y tế', sellingPrice: '150000' }))
      .toEqual({ name: 'Gạc', unit: 'gói', category: 'Vật tư y tế', reorderThreshold: 0, sellingPrice: 150000 })
  })

  it('offers the fixed categories, then the others the items use, each once', () => {
    const labels = categoryOptions([item({ category: ' Spa ' }), item({ category: 'Thuốc' }), item({ category: 'Spa' }), item({})])
      .map((o) => o.label)
    expect(labels.slice(-3)).toEqual(['Dụng cụ chăm sóc', 'Khác', 'Spa'])
    expect(labels).toHaveLength(10)
  })
})

describe('receiving a batch', () => {
  const suppliers = [{ id: 'sup-1', name: 'Dược Hà Nội' }]
  const base = { ...blankBatchForm(new Date('2026-03-05T03:00:00Z')), quantity: 2.5, cost: '0' }

  it.each([
    ['a loaded supplier id', 'sup-1', { supplierId: 'sup-1' }],
    ['a typed name', ' Dược Hải Phòng ', { newSupplierName: 'Dược Hải Phòng' }],
    ['nothing', null, {}],
  ])('sends %s as the supplier', (_, supplier, expected) => {
    const body = batchBody({ ...base, supplier }, suppliers)
    expect(body).toMatchObject(expected)
    expect('supplierId' in body && 'newSupplierName' in body).toBe(false)
  })

  it('sends numbers and UTC dates, leaving empty ones out', () => {
    expect(batchBody({ ...base, batchCode: '  ', expiryDate: null }, suppliers)).toEqual({
      quantityReceived: 2.5, costPricePerUnit: 0, receivedDate: '2026-03-05T03:00:00.000Z',
    })
  })

  it.each([
    [{ quantity: null, cost: '1000' }, { quantity: 'Số lượng phải lớn hơn 0' }],
    [{ quantity: 0, cost: '1000' }, { quantity: 'Số lượng phải lớn hơn 0' }],
    [{ quantity: 1, cost: '' }, { cost: 'Giá nhập không hợp lệ' }],
    [{ quantity: 1, cost: '0' }, {}],
  ])('checks %o', (values, errors) => {
    const found = validateBatchForm({ ...base, ...values })
    expect(Object.fromEntries(Object.entries(found).filter(([, v]) => v))).toEqual(errors)
  })
})

describe('showing stock', () => {
  it('names a batch by its code or its id, with the supplier', () => {
    const batch: InventoryBatch = {
      id: 'a1b2c3d4-e5', batchCode: null, supplierName: null, receivedDate: '2026-03-05T00:00:00Z', expiryDate: null,
      quantityReceived: 1, quantityRemaining: 1, costPricePerUnit: 0,
    }
    expect(batchTitle(batch)).toBe('Lô A1B2C3')
    expect(batchTitle({ ...batch, batchCode: 'L-01', supplierName: 'Dược Hà Nội' })).toBe('L-01 · Dược Hà Nội')
  })

  it('writes dates the Vietnamese way', () => {
    expect(shortDate('2026-03-05T10:00:00Z')).toBe('5/3/2026')
    expect(shortDate(null)).toBe('')
  })

  it('writes a trimmed note off only when there is one', () => {
    expect(writeOffBody({ quantity: 1.5, reason: 'EXPIRED', note: '  ' })).toEqual({ quantity: 1.5, reason: 'EXPIRED' })
    expect(writeOffBody({ quantity: 2, reason: 'WASTAGE', note: ' vỡ lọ ' })).toEqual({ quantity: 2, reason: 'WASTAGE', note: 'vỡ lọ' })
  })
})
