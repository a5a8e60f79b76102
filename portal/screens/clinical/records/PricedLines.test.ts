import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { reactive } from 'vue'
import type { SupplyForm } from './recordBody'
import { emptySupply } from './recordEditor'
import SupplyLines from './SupplyLines.vue'

let wrapper: VueWrapper | undefined

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

function mountLines(lines: SupplyForm[]) {
  wrapper = mount(SupplyLines, { props: { lines: reactive(lines), stock: [] }, attachTo: document.body })
  return wrapper
}

describe('priced lines (through the supply block)', () => {
  it('adds a numbered line from the empty block and counts it in the heading', async () => {
    const w = mountLines([])
    await w.get('button.border-dashed').trigger('click')
    expect(w.find('button.border-dashed').exists()).toBe(false)
    expect(w.get('[data-testid="supply-1"]').text()).toContain('#1')
    expect(w.get('h2').text()).toBe('Đồ cần mua (gợi ý) 1')
  })

  it('shows each priced line\'s amount and the total, and drops a removed line from both', async () => {
    const w = mountLines([
      { ...emptySupply(), itemName: 'Pate', unitPriceText: '50000', quantityText: '2' },
      { ...emptySupply(), itemName: 'Cát', unitPriceText: '', quantityText: '3' },
      { ...emptySupply(), itemName: 'Sữa tắm', unitPriceText: '120000', quantityText: '' },
    ])
    const amount = (n: number) => w.get(`[data-testid="supply-${n}"]`).findAll('p').find((p) => p.text().startsWith('Thành tiền'))?.text()
    expect([amount(1), amount(2), amount(3)]).toEqual(['Thành tiền: 100.000đ', undefined, 'Thành tiền: 120.000đ'])
    expect(w.text()).toContain('Tổng tiền đồ cần mua: 220.000đ')
    await w.get('[data-testid="supply-1"] button[aria-label="Xoá đồ"]').trigger('click')
    expect(w.findAll('li')).toHaveLength(2)
    expect(w.text()).toContain('Tổng tiền đồ cần mua: 120.000đ')
  })
})
