import { computed, watch } from 'vue'
import { serverMessage, useApi } from '@/core/api'
import type { InventoryBatch, InventoryItem } from '@/core/api/types/inventory'
import { useAction } from '@/core/loading/useAction'
import { useLoad } from '@/core/loading/useLoad'
import { SnackbarService } from '@/core/services/snackbar'
import { batchBody, itemBody, writeOffBody, type BatchForm, type ItemForm, type WriteOffForm } from './stock'

/**
 * The inventory screen's data: the items, the suppliers offered when receiving, one item's
 * batches (read when asked for) and the changes staff make to the stock.
 */
export function useInventory() {
  const api = useApi()

  const list = useLoad(async () => {
    const answer = await api.inventory.getItems()
    return Array.isArray(answer) ? answer : []
  })
  watch(list.error, (error) => { if (error) SnackbarService.error(serverMessage(error) ?? 'Không thể tải danh mục kho') })
  const items = computed(() => list.data.value ?? [])

  // Without suppliers a new one is simply typed, so a failure only goes to the log.
  const suppliers = useLoad(() => api.inventory.getSuppliers())
  watch(suppliers.error, (error) => { if (error) console.error('Failed to load suppliers:', error) })

  let batchesOf = ''
  const batches = useLoad((): Promise<InventoryBatch[]> => api.inventory.getBatches(batchesOf))

  /** Another item's batches never show under this one, not even while this one loads. */
  function showBatches(item: InventoryItem) {
    batchesOf = item.id
    batches.data.value = undefined
    void batches.reload()
  }

  const reload = () => void list.reload()
  const failure = 'Có lỗi xảy ra'

  const saveItem = useAction((item: InventoryItem | null, form: ItemForm) => (item
    ? api.inventory.updateItem(item.id, itemBody(form))
    : api.inventory.createItem(itemBody(form))), {
    success: (_, item) => (item ? 'Đã lưu thay đổi' : 'Đã thêm mặt hàng mới'),
    failure,
    done: reload,
  })

  // A new supplier typed on the receipt is created by it, so the list of suppliers grows.
  const receive = useAction((item: InventoryItem, form: BatchForm) => api.inventory.receiveBatch(item.id, batchBody(form, suppliers.data.value ?? [])), {
    success: 'Đã nhập kho',
    failure,
    done: () => void Promise.all([list.reload(), suppliers.reload()]),
  })

  const writeOff = useAction((item: InventoryItem, form: WriteOffForm) => api.inventory.adjustStock(item.id, writeOffBody(form)), {
    success: 'Đã điều chỉnh tồn kho',
    failure,
    done: reload,
  })

  const hide = useAction((item: InventoryItem) => api.inventory.deactivateItem(item.id), {
    success: 'Đã ẩn mặt hàng',
    failure,
    done: reload,
  })

  /** One change at a time: each dialog waits while any of them is being saved. */
  const busy = computed(() => saveItem.busy.value || receive.busy.value || writeOff.busy.value)

  reload()
  void suppliers.reload()

  return { list, items, suppliers, batches, showBatches, saveItem, receive, writeOff, hide, busy }
}
