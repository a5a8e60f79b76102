import type { Id, Timestamp } from './common'

export interface InventoryItem {
  id: Id
  name: string
  unit: string
  category?: string | null
  reorderThreshold: number
  sellingPrice?: number | null
  quantityOnHand: number
  nearestExpiryDate?: Timestamp | null
  isLowStock: boolean
  isExpiringSoon: boolean
  /** Other screens offer only active items. */
  isActive: boolean
}

export interface InventoryBatch {
  id: Id
  batchCode?: string | null
  supplierName?: string | null
  receivedDate: Timestamp
  expiryDate?: Timestamp | null
  quantityReceived: number
  quantityRemaining: number
  costPricePerUnit: number
}

export interface Supplier {
  id: Id
  name: string
}

/** Stock used by a completed appointment. */
export interface InventoryUsage {
  id: Id
  itemName: string
  quantity: number
  unit?: string | null
}

export interface InventoryItemFields {
  name: string
  unit: string
  category?: string
  reorderThreshold?: number
  sellingPrice?: number
}

/** At most one of `supplierId` and `newSupplierName`. */
export interface BatchReceipt {
  supplierId?: Id
  newSupplierName?: string
  batchCode?: string
  quantityReceived: number
  costPricePerUnit: number
  expiryDate?: Timestamp
  receivedDate?: Timestamp
}

export type WriteOffReason = 'WASTAGE' | 'EXPIRED' | 'ADJUSTMENT'

export interface StockAdjustment {
  /** Positive: the amount deducted. */
  quantity: number
  reason: WriteOffReason | string
  note?: string
}
