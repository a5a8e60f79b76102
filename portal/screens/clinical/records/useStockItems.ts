import { shallowRef } from 'vue'
import { useApi } from '@/core/api'
import type { InventoryItem } from '@/core/api/types'

/** The clinic's stock items for the name pickers; without them the pickers take free text only. */
export function useStockItems() {
  const api = useApi()
  const items = shallowRef<InventoryItem[]>([])

  async function load() {
    try {
      items.value = await api.inventory.getItems()
    } catch (error) {
      console.warn('Failed to load inventory items:', error)
    }
  }

  return { items, load }
}
