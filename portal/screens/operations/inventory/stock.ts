import type { Option } from '@/controls/comboBox'
import type { BatchReceipt, InventoryBatch, InventoryItem, InventoryItemFields, StockAdjustment, Supplier, WriteOffReason } from '@/core/api/types/inventory'

/** Counting units offered, in order, each with the low-stock threshold it proposes. */
export const units: readonly { unit: string; threshold: number }[] = [
  { unit: 'viên', threshold: 10 }, { unit: 'chai', threshold: 5 }, { unit: 'ml', threshold: 50 },
  { unit: 'hộp', threshold: 5 }, { unit: 'lọ', threshold: 5 }, { unit: 'gói', threshold: 10 },
  { unit: 'tuýp', threshold: 10 }, { unit: 'kg', threshold: 3 }, { unit: 'gram', threshold: 200 },
  { unit: 'bao', threshold: 3 }, { unit: 'túi', threshold: 3 }, { unit: 'thùng', threshold: 2 },
  { unit: 'cây', threshold: 2 }, { unit: 'cuộn', threshold: 2 }, { unit: 'bộ', threshold: 2 },
  { unit: 'đôi', threshold: 2 }, { unit: 'miếng', threshold: 10 }, { unit: 'cái', threshold: 10 },
  { unit: 'chiếc', threshold: 10 },
]
const otherUnitThreshold = 5

export const fixedCategories: readonly string[] = [
  'Thuốc', 'Vaccine', 'Vật tư y tế', 'Thức ăn', 'Cát vệ sinh', 'Phụ kiện', 'Đồ chơi', 'Dụng cụ chăm sóc', 'Khác',
]

export const writeOffReasons: { value: WriteOffReason; label: string }[] = [
  { value: 'WASTAGE', label: 'Hư hỏng' },
  { value: 'EXPIRED', label: 'Hết hạn phải huỷ' },
  { value: 'ADJUSTMENT', label: 'Điều chỉnh khác' },
]

export const unitOptions: Option[] = units.map(({ unit }) => ({ value: unit, label: unit }))

export function defaultThreshold(unit: string): number {
  return units.find((u) => u.unit === unit)?.threshold ?? otherUnitThreshold
}

/** The fixed categories, then every other one the loaded items use, each once, in item order. */
export function categoryOptions(items: readonly InventoryItem[]): Option[] {
  const seen = new Set(fixedCategories)
  const found: string[] = []
  for (const item of items) {
    const category = item.category?.trim()
    if (category && !seen.has(category)) {
      seen.add(category)
      found.push(category)
    }
  }
  return [...fixedCategories, ...found].map((c) => ({ value: c, label: c }))
}

/** The names already in the list, each once, for the add dialog to offer. */
export function nameOptions(items: readonly InventoryItem[]): Option[] {
  return [...new Set(items.map((i) => i.name))].map((name) => ({ value: name, label: name }))
}

/** The three figures over the items; null values while the items are unknown (not read, or failed). */
export function stockFigures(items: readonly InventoryItem[] | undefined) {
  const count = (counted: (item: InventoryItem) => boolean | null | undefined) => (items ? items.filter(counted).length : null)
  return [
    { label: 'Tổng số mặt hàng', value: items ? items.length : null, icon: 'fa-boxes-stacked', tone: 'text-brand-600 bg-brand-50' },
    { label: 'Sắp hết hàng', value: count((i) => i.isLowStock), icon: 'fa-arrow-trend-down', tone: 'text-red-600 bg-red-50' },
    { label: 'Sắp hết hạn', value: count((i) => i.isExpiringSoon), icon: 'fa-hourglass-half', tone: 'text-amber-600 bg-amber-50' },
  ]
}

export interface ItemForm {
  name: string
  unit: string
  threshold: number | null
  category: string
  /** Money as a text of digits, '' when empty. */
  sellingPrice: string
}

export type ItemFormErrors = Partial<Record<'name' | 'unit', string>>

export function blankItemForm(): ItemForm {
  return { name: '', unit: '', threshold: null, category: '', sellingPrice: '' }
}

export function itemFormFrom(item: InventoryItem): ItemForm {
  return {
    name: item.name,
    unit: item.unit,
    threshold: item.reorderThreshold,
    category: item.category ?? '',
    sellingPrice: item.sellingPrice == null ? '' : String(item.sellingPrice),
  }
}

/** A unit chosen in the add dialog fills an empty threshold with that unit's default, never a typed one. */
export function withUnit(form: ItemForm, unit: string, proposeThreshold: boolean): ItemForm {
  const fill = proposeThreshold && form.threshold === null && unit.trim() !== ''
  return { ...form, unit, threshold: fill ? defaultThreshold(unit.trim()) : form.threshold }
}

export function validateItemForm(form: ItemForm): ItemFormErrors {
  return {
    name: form.name.trim() ? undefined : 'Vui lòng nhập tên mặt hàng',
    unit: form.unit.trim() ? undefined : 'Vui lòng chọn đơn vị',
  }
}

export function itemBody(form: ItemForm): InventoryItemFields {
  const category = form.category.trim()
  return {
    name: form.name.trim(),
    unit: form.unit.trim(),
    ...(category ? { category } : {}),
    ...(form.threshold === null ? {} : { reorderThreshold: form.threshold }),
    ...(form.sellingPrice === '' ? {} : { sellingPrice: Number(form.sellingPrice) }),
  }
}

export interface BatchForm {
  /** A loaded supplier's id, a typed new name, or null. */
  supplier: string | null
  quantity: number | null
  /** Money as a text of digits, '' when empty. */
  cost: string
  batchCode: string
  receivedDate: Date | null
  expiryDate: Date | null
}

export type BatchFormErrors = Partial<Record<'quantity' | 'cost', string>>

export function blankBatchForm(now: Date): BatchForm {
  return { supplier: null, quantity: null, cost: '', batchCode: '', receivedDate: now, expiryDate: null }
}

export function validateBatchForm(form: BatchForm): BatchFormErrors {
  return {
    quantity: form.quantity !== null && form.quantity > 0 ? undefined : 'Số lượng phải lớn hơn 0',
    cost: form.cost === '' || Number(form.cost) < 0 ? 'Giá nhập không hợp lệ' : undefined,
  }
}

export function batchBody(form: BatchForm, suppliers: readonly Supplier[]): BatchReceipt {
  const supplier = form.supplier?.trim() ?? ''
  const known = suppliers.some((s) => s.id === supplier)
  const batchCode = form.batchCode.trim()
  return {
    ...(known ? { supplierId: supplier } : supplier ? { newSupplierName: supplier } : {}),
    ...(batchCode ? { batchCode } : {}),
    quantityReceived: form.quantity ?? 0,
    costPricePerUnit: Number(form.cost),
    ...(form.expiryDate ? { expiryDate: form.expiryDate.toISOString() } : {}),
    ...(form.receivedDate ? { receivedDate: form.receivedDate.toISOString() } : {}),
  }
}

export interface WriteOffForm {
  quantity: number | null
  reason: WriteOffReason
  note: string
}

export function blankWriteOffForm(): WriteOffForm {
  return { quantity: null, reason: 'WASTAGE', note: '' }
}

export function writeOffError(form: WriteOffForm): string | undefined {
  return form.quantity !== null && form.quantity > 0 ? undefined : 'Số lượng phải lớn hơn 0'
}

export function writeOffBody(form: WriteOffForm): StockAdjustment {
  const note = form.note.trim()
  return { quantity: form.quantity ?? 0, reason: form.reason, ...(note ? { note } : {}) }
}

export function batchTitle(batch: InventoryBatch): string {
  const name = batch.batchCode || `Lô ${batch.id.slice(0, 6).toUpperCase()}`
  return batch.supplierName ? `${name} · ${batch.supplierName}` : name
}

const shortDateFormat = new Intl.DateTimeFormat('vi-VN', { day: 'numeric', month: 'numeric', year: 'numeric' })

/** The Vietnamese short date: 5/3/2026; '' for nothing readable. */
export function shortDate(value: string | null | undefined): string {
  if (!value) return ''
  const date = new Date(value)
  return Number.isNaN(date.getTime()) ? '' : shortDateFormat.format(date)
}

