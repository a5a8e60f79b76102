import { afterEach, describe, expect, it } from 'vitest'
import type { BrowserSession } from './support/browser'
import {
  addStaffMember, allDayWeek, completedVisit, createCustomer, createService, createStockItem, ownerReview, setWorkingHours,
  signInAs, unique, type ApiSession,
} from './support/factories'
import { demoAccounts, signedInBrowser } from './support/session'

const sessions: BrowserSession[] = []

afterEach(async () => {
  await Promise.all(sessions.splice(0).map((s) => s.close()))
})

const money = (amount: number) => `${amount < 0 ? '-' : ''}${String(Math.abs(amount)).replace(/\B(?=(\d{3})+(?!\d))/g, '.')}đ`

interface MonthAmount { month: string; amount: number }
interface Summary { totalRevenue: number; totalCost: number; revenueByMonth: MonthAmount[] }

/** "Th 7" … "Th 12": the labels of the six months ending with this one on the clinic's calendar (UTC+7). */
function lastSixMonthLabels(): string[] {
  const vietnam = new Date(Date.now() + 7 * 3_600_000)
  return [5, 4, 3, 2, 1, 0].map((back) => `Th ${new Date(Date.UTC(vietnam.getUTCFullYear(), vietnam.getUTCMonth() - back, 1)).getUTCMonth() + 1}`)
}

/** A customer with one pet, seen today for a service of the clinic's own at `price`. */
async function visitToday(owner: ApiSession, price: number, extra: { items?: { inventoryItemId: string; quantity: number }[]; staffUserId?: string; commissionRate?: number } = {}) {
  await setWorkingHours(owner, allDayWeek)
  const customer = await createCustomer(owner, { pets: [{}] })
  const service = await createService(owner, { price })
  if (extra.commissionRate) {
    await owner.request('PUT', `/api/v1/provider/services/custom/${service.serviceId}`, {
      name: service.name, description: '', category: 'GROOMING', price, priceType: 'FIXED', durationMinutes: 30,
      commissionRate: extra.commissionRate, isActive: true,
    })
  }
  const visit = await completedVisit(owner, {
    customerId: customer.id, petId: customer.pets[0]!.id, providerServiceId: service.providerServiceId,
    items: extra.items, staffUserId: extra.staffUserId,
  })
  expect(visit.status).toBe('COMPLETED')
  return { customer, visit }
}

describe('reviews', () => {
  it('shows a review posted from the owners\' app with the clinic\'s new average', async () => {
    const owner = await signInAs('owner')
    const { customer, visit } = await visitToday(owner, 150_000)
    const comment = unique('Bác sĩ rất tận tâm ')
    await ownerReview(visit.id, 4, comment)
    const all = await owner.request<{ rating: number }[]>('GET', '/api/v1/provider/reviews')
    // Shown the Vietnamese way, with a decimal comma.
    const average = (all.reduce((sum, r) => sum + r.rating, 0) / all.length).toFixed(1).replace('.', ',')

    const session = await signedInBrowser(demoAccounts.owner, '/reviews')
    sessions.push(session)
    const { page } = session
    const row = page.getByRole('row').filter({ hasText: comment })
    await row.waitFor()
    expect(await row.textContent()).toContain(customer.fullName)
    expect(await row.getByRole('link').getAttribute('href')).toBe(`/appointments/${visit.id}`)
    expect(await page.getByLabel('4 sao').count()).toBeGreaterThan(0)
    expect(await page.getByTestId('average').textContent()).toContain(average)
    expect(await page.getByTestId('count').textContent()).toContain(String(all.length))
  })
})

describe('reports', () => {
  it('shows six months of figures with today\'s visit, its stock cost and its vet\'s commission', async () => {
    const owner = await signInAs('owner')
    const vet = await addStaffMember(owner, 'VET')
    const staff = await owner.request<{ userId: string; email: string }[]>('GET', '/api/v1/provider/staff')
    const vetUserId = staff.find((s) => s.email === vet.email)!.userId
    const item = await createStockItem(owner, {}, [{ quantityReceived: 10, costPricePerUnit: 250_000 }])
    const before = await owner.request<Summary>('GET', '/api/v1/provider/reports/summary')

    await visitToday(owner, 1_370_000, { items: [{ inventoryItemId: item.id, quantity: 2 }], staffUserId: vetUserId, commissionRate: 0.1 })
    const after = await owner.request<Summary>('GET', '/api/v1/provider/reports/summary')
    expect(after.totalRevenue - before.totalRevenue).toBe(1_370_000)
    expect(after.totalCost - before.totalCost).toBe(500_000)

    const session = await signedInBrowser(demoAccounts.owner, '/reports')
    sessions.push(session)
    const { page } = session
    const revenue = page.getByRole('list', { name: 'Doanh thu theo tháng' }).getByRole('listitem')
    await revenue.first().waitFor()
    const bars = await revenue.evaluateAll((items) => items.map((i) => i.getAttribute('aria-label')))
    expect(bars.map((b) => b?.split(':')[0])).toEqual(lastSixMonthLabels())
    expect(bars[5]).toBe(`${lastSixMonthLabels()[5]}: ${money(after.revenueByMonth[5]!.amount)}`)
    expect(await page.getByTestId('figure-revenue').textContent()).toContain(money(after.totalRevenue))
    expect(await page.getByRole('list', { name: 'Lãi gộp theo tháng' }).getByRole('listitem').count()).toBe(6)

    const commission = page.getByTestId('commission-section').getByRole('row').filter({ hasText: vet.tokens.user.fullName })
    await commission.waitFor()
    expect((await commission.textContent())?.replace(/\s+/g, '')).toContain(`${vet.tokens.user.fullName.replace(/\s+/g, '')}1${money(137_000)}`)
  })
})
