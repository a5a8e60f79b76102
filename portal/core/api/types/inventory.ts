import type { Schemas } from './common'

export type InventoryItem = Schemas['InventoryItem']
export type InventoryBatch = Schemas['InventoryBatch']
export type Supplier = Schemas['Supplier']
/** Stock used by a completed appointment. */
export type InventoryUsage = Schemas['InventoryUsage']
export type InventoryItemFields = Schemas['InventoryItemFields']
/** At most one of `supplierId` and `newSupplierName`. */
export type BatchReceipt = Schemas['BatchReceipt']
export type WriteOffReason = Schemas['WriteOffReason']
export type StockAdjustment = Schemas['StockAdjustment']
