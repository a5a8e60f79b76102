import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ApiError } from '@/core/api'
import type { GroupMocks } from '@/core/api/fakeApi'
import type { InventoryItem } from '@/core/api/types/inventory'
import { SnackbarService } from '@/core/services/snackbar'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import InventoryScreen from './InventoryScreen.vue'

useScreenHarness()

const vaccine: InventoryItem = {
  id: 'v1', name: 'Vaccine dại', unit: 'lọ', category: 'Vaccine', reorderThreshold: 5, sellingPrice: 100000,
  quantityOnHand: 3.5, nearestExpiryDate: '2026-03-05T10:00:00Z', isLowStock: true, isExpiringSoon: true, isActive: true,
}
let inventory: GroupMocks<'inventory'>

beforeEach(() => {
  inventory = {
    getItems: vi.fn(async () => [{ ...vaccine }]),
    getSuppliers: vi.fn(async () => []),
    adjustStock: vi.fn(async () => undefined),
  }
})

async function open() {
  return (await mountScreen(InventoryScreen, { api: { inventory } })).wrapper
}

describe('InventoryScreen', () => {
  it('tells a failed load, with a retry, from an empty stock list, and never counts a failed list as zero', async () => {
    inventory.getItems!.mockRejectedValueOnce(new ApiError({ method: 'GET', url: '/x', status: 503, statusText: 'Unavailable' }))
    const screen = await open()
    expect(screen.find('[data-testid="load-failed"]').exists()).toBe(true)
    expect(screen.find('[data-testid="inventory-empty"]').exists()).toBe(false)
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tải danh mục kho')
    expect(screen.get('[data-testid="figure-Tổng số mặt hàng"]').text()).toBe('—')

    inventory.getItems!.mockResolvedValueOnce([])
    await screen.get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(screen.find('[data-testid="load-failed"]').exists()).toBe(false)
    expect(screen.find('[data-testid="inventory-empty"]').exists()).toBe(true)
    expect(screen.get('[data-testid="figure-Tổng số mặt hàng"]').text()).toBe('0')
  })

  it('shows the figures, flags and Vietnamese numbers of the list', async () => {
    inventory.getItems!.mockResolvedValueOnce([{ ...vaccine }, { ...vaccine, id: 'g1', name: 'Gạc', isLowStock: false, isExpiringSoon: false, nearestExpiryDate: null }])
    const screen = await open()
    expect(screen.get('[data-testid="figure-Tổng số mặt hàng"]').text()).toBe('2')
    expect(screen.get('[data-testid="figure-Sắp hết hàng"]').text()).toBe('1')
    const rows = screen.findAll('[data-testid="inventory-table"] tbody tr')
    expect(rows[0]!.text()).toContain('3,5 lọ')
    expect(rows[0]!.text()).toContain('5/3/2026')
    expect(rows[1]!.text()).toContain('—')
  })

  it('keeps the write-off dialog and its input when the service refuses, showing its reason', async () => {
    inventory.adjustStock!.mockRejectedValueOnce(new ApiError({
      method: 'POST', url: '/x', status: 409, statusText: 'Conflict', data: { message: 'Không đủ tồn kho: "Vaccine dại" chỉ còn 3,5 lọ, cần 9 lọ.' },
    }))
    const screen = await open()
    const buttons = screen.findAll('[data-testid="inventory-table"] tbody tr button')
    await buttons.find((b) => b.attributes('aria-label') === 'Điều chỉnh kho')!.trigger('click')
    const dialog = () => document.body.querySelector('[data-testid="write-off-form"]')
    expect(dialog()?.textContent).toContain('Tồn hiện tại: 3,5 lọ')

    const confirm = () => document.body.querySelector<HTMLButtonElement>('[data-popup-confirm]')!
    confirm().click()
    await flushPromises()
    expect(dialog()?.textContent).toContain('Số lượng phải lớn hơn 0')
    expect(inventory.adjustStock).not.toHaveBeenCalled()

    const quantity = dialog()!.querySelector<HTMLInputElement>('input[name="writeOffQuantity"]')!
    quantity.value = '9'
    quantity.dispatchEvent(new Event('input'))
    confirm().click()
    await flushPromises()
    expect(inventory.adjustStock).toHaveBeenCalledWith('v1', { quantity: 9, reason: 'WASTAGE' })
    expect(SnackbarService.error).toHaveBeenCalledWith('Không đủ tồn kho: "Vaccine dại" chỉ còn 3,5 lọ, cần 9 lọ.')
    expect(dialog()).not.toBeNull()
    expect(quantity.value).toBe('9')
  })
})
