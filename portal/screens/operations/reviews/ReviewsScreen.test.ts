import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { ApiError } from '@/core/api'
import type { GroupMocks } from '@/core/api/fakeApi'
import type { Review } from '@/core/api/types/review'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import ReviewsScreen from './ReviewsScreen.vue'

useScreenHarness()

const review = (n: number, change: Partial<Review> = {}): Review => ({
  id: `r${n}`, rating: 5, authorName: `Khách ${n}`, petName: null, comment: `Nhận xét ${n}`,
  appointmentId: `a${n}`, appointmentAt: '2026-03-09T03:00:00Z', createdAt: '2026-03-10T03:00:00Z', ...change,
})

let provider: GroupMocks<'provider'>

beforeEach(() => {
  provider = { getProviderReviews: vi.fn(async () => Array.from({ length: 25 }, (_, i) => review(i + 1))) }
})

async function open() {
  return (await mountScreen(ReviewsScreen, { api: { provider }, route: { path: '/reviews', others: ['/:rest(.*)'] } })).wrapper
}

const firstCells = (screen: VueWrapper) => screen.findAll('tbody tr').map((r) => r.find('td').text())

// The first mount compiles the screen and its controls, which takes seconds on a busy machine.
describe('ReviewsScreen', { timeout: 20_000 }, () => {
  it('pages the whole list on the screen, back to page 1 when the page size changes', async () => {
    const screen = await open()
    expect(firstCells(screen)).toHaveLength(10)
    await screen.findAll('[data-page]')[2]!.trigger('click')
    expect(firstCells(screen)).toEqual([21, 22, 23, 24, 25].map((n) => `KKhách ${n}`))
    await screen.get('select').setValue('30')
    expect(firstCells(screen)).toHaveLength(25)
    expect(screen.get('[aria-current="page"]').text()).toBe('1')
  })

  it('writes the fallbacks of a review without name, comment or appointment', async () => {
    provider.getProviderReviews!.mockResolvedValueOnce([
      review(1, { authorName: null, comment: null, appointmentId: null, rating: 3 }),
      review(2, { appointmentAt: null, petName: 'Mít', rating: 4 }),
    ])
    const screen = await open()
    const [first, second] = screen.findAll('tbody tr').map((r) => r.findAll('td').map((td) => td.text()))
    expect(first).toEqual(['KKhách hàng', '', '(Không có nhận xét)', '—', '10/03/2026'])
    expect(second?.[0]).toBe('KKhách 2Mít')
    expect(second?.[3]).toBe('Xem buổi khám')
    expect(screen.get('[data-testid="average"]').text()).toContain('3,5')
    expect(screen.findAll('[data-testid="average"] [data-lit="true"]')).toHaveLength(4)
  })

  it('tells a failed list from an empty one', async () => {
    provider.getProviderReviews!.mockRejectedValueOnce(new ApiError({ method: 'GET', url: '/x', status: 500, statusText: 'Error' }))
    const screen = await open()
    expect(screen.find('[data-testid="load-failed"]').exists()).toBe(true)
    provider.getProviderReviews!.mockResolvedValueOnce([])
    await screen.get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(screen.get('[data-testid="average"]').text()).toContain('0,0')
    expect(screen.findAll('[data-testid="average"] [data-lit="true"]')).toHaveLength(0)
    expect(screen.get('[data-testid="count"]').text()).toContain('0')
  })
})
