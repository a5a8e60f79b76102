import { unique, type ApiSession } from './api'

export interface CreatedItem { id: string; name: string; unit: string; quantityOnHand: number }
export interface ItemInput { name?: string; unit?: string; reorderThreshold?: number; category?: string; sellingPrice?: number }
export interface BatchInput {
  quantityReceived: number
  costPricePerUnit?: number
  batchCode?: string
  newSupplierName?: string
  /** Days from now; none for stock that does not expire. */
  expiresInDays?: number
}

/** A stock item of the caller's clinic, with its batches received in the order given. */
export async function createStockItem(session: ApiSession, input: ItemInput = {}, batches: BatchInput[] = []): Promise<CreatedItem> {
  const item = await session.request<CreatedItem>('POST', '/api/v1/inventory/items', {
    name: input.name ?? unique('Mặt hàng kiểm thử '),
    unit: input.unit ?? 'lọ',
    reorderThreshold: input.reorderThreshold ?? 5,
    ...(input.category ? { category: input.category } : {}),
    ...(input.sellingPrice ? { sellingPrice: input.sellingPrice } : {}),
  })
  for (const { expiresInDays, costPricePerUnit, ...batch } of batches) {
    await session.request('POST', `/api/v1/inventory/items/${item.id}/batches`, {
      ...batch,
      costPricePerUnit: costPricePerUnit ?? 10_000,
      ...(expiresInDays === undefined ? {} : { expiryDate: new Date(Date.now() + expiresInDays * 86_400_000).toISOString() }),
    })
  }
  return item
}
