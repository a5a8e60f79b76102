import type { CallFunction } from '../client'
import type { Id } from '../types/common'
import type {
  BatchReceipt, InventoryBatch, InventoryItem, InventoryItemFields, InventoryUsage, StockAdjustment, Supplier,
} from '../types/inventory'
import { enc } from './request'

export function inventoryService(call: CallFunction) {
  const item = (id: Id) => `/api/v1/inventory/items/${enc(id)}`
  return {
    getItems: () => call<InventoryItem[]>('GET', '/api/v1/inventory/items'),
    createItem: (body: InventoryItemFields) => call<void>('POST', '/api/v1/inventory/items', body),
    updateItem: (id: Id, body: InventoryItemFields) => call<void>('PATCH', item(id), body),
    /** Hides the item; its history stays. */
    deactivateItem: (id: Id) => call<void>('DELETE', item(id)),
    receiveBatch: (id: Id, body: BatchReceipt) => call<void>('POST', `${item(id)}/batches`, body),
    getBatches: (id: Id) => call<InventoryBatch[]>('GET', `${item(id)}/batches`),
    adjustStock: (id: Id, body: StockAdjustment) => call<void>('POST', `${item(id)}/adjustments`, body),
    getSuppliers: () => call<Supplier[]>('GET', '/api/v1/inventory/suppliers'),
    getUsagesForAppointment: (appointmentId: Id) =>
      call<InventoryUsage[]>('GET', '/api/v1/inventory/usages', { appointmentId: String(appointmentId) }),
  }
}
