import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ApiError } from '@/core/api'
import type { GroupMocks } from '@/core/api/fakeApi'
import type { CommissionSummary, ReportSummary } from '@/core/api/types/report'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import ReportsScreen from './ReportsScreen.vue'

useScreenHarness()

const months = (...amounts: number[]) => amounts.map((amount, i) => ({ month: `2026-0${i + 1}`, amount }))

const summary = (change: Partial<ReportSummary> = {}): ReportSummary => ({
  totalRevenue: 3_000_000, totalCost: 2_500_000, totalGrossProfit: 500_000, grossMarginPercent: 16.67,
  repeatVisitRatePercent: 25, customersWithRepeatVisit: 1, customersWithCompletedVisit: 4,
  atRiskThresholdDays: 60, atRiskCustomers: [], revenueByMonth: months(1_000_000, 2_000_000), costByMonth: months(1_500_000, 1_000_000),
  ...change,
})
const commissions: CommissionSummary = {
  commissionByMonth: months(0, 30_000),
  byStaff: [{ fullName: 'Trần Quốc Bảo', completedAppointmentCount: 2, totalCommission: 30_000 }, { fullName: null, completedAppointmentCount: 1, totalCommission: 0 }],
}

let provider: GroupMocks<'provider'>

beforeEach(() => {
  provider = {
    getProviderReportSummary: vi.fn(async () => summary()),
    getProviderCommissionSummary: vi.fn(async () => commissions),
  }
})

async function open() {
  const { wrapper, router } = await mountScreen(ReportsScreen, { api: { provider }, route: { path: '/reports', others: ['/:rest(.*)'] } })
  return { screen: wrapper, router: router! }
}

const failure = () => new ApiError({ method: 'GET', url: '/x', status: 500, statusText: 'Error' })

// The first mount compiles the screen and its controls, which takes seconds on a busy machine.
describe('ReportsScreen', { timeout: 20_000 }, () => {
  it('draws the figures, a red loss month and the commission table', async () => {
    const { screen } = await open()
    expect(screen.get('[data-testid="figure-revenue"]').text()).toContain('3.000.000đ')
    expect(screen.get('[data-testid="figure-profit"]').text()).toContain('Biên lợi nhuận 16,7% · vốn 2.500.000đ')
    expect(screen.get('[data-testid="figure-repeat"]').text()).toContain('1/4 khách đã quay lại')
    const loss = screen.get('[aria-label="Lãi gộp theo tháng"] [data-month="2026-01"] [data-bar]')
    expect(loss.classes()).toContain('bg-red-500')
    expect(loss.attributes('style')).toContain('height: 50%')
    const rows = screen.get('[data-testid="commission-section"]').findAll('tbody tr').map((r) => r.text())
    expect(rows).toEqual(['Trần Quốc Bảo230.000đ', 'Nhân viên10đ'])
    expect(provider.getProviderCommissionSummary).toHaveBeenCalledTimes(1)
  })

  it('shows failed commission as a failure in its own section, never as no commission, and tries it alone again', async () => {
    provider.getProviderCommissionSummary!.mockRejectedValueOnce(failure())
    const { screen } = await open()
    const section = screen.get('[data-testid="commission-section"]')
    expect(section.get('[data-testid="load-failed"]').text()).toContain('Không thể tải hoa hồng theo nhân viên')
    expect(section.text()).not.toContain('Chưa có dữ liệu hoa hồng')
    expect(screen.get('[data-testid="figure-revenue"]').text()).toContain('3.000.000đ')
    await section.get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(section.findAll('tbody tr')).toHaveLength(2)
    expect(provider.getProviderReportSummary).toHaveBeenCalledTimes(1)
  })

  it.each([
    { name: 'no revenue hides the revenue chart even with costs', change: { revenueByMonth: months(0, 0) }, texts: ['Chưa có dữ liệu doanh thu'] },
    { name: 'no cost hides the profit chart', change: { costByMonth: months(0, 0) }, texts: ['Chưa có dữ liệu giá vốn'] },
    { name: 'a missing threshold reads 60', change: { atRiskThresholdDays: undefined }, texts: ['Chưa quay lại khám sau 60 ngày', 'Không có khách nào vắng mặt lâu ngày'] },
  ])('$name', async ({ change, texts }) => {
    provider.getProviderReportSummary!.mockResolvedValueOnce(summary(change))
    const { screen } = await open()
    for (const text of texts) expect(screen.text()).toContain(text)
  })

  it('tells staff when there is no commission to show', async () => {
    provider.getProviderCommissionSummary!.mockResolvedValueOnce({ commissionByMonth: months(0, 0), byStaff: commissions.byStaff })
    const { screen } = await open()
    expect(screen.get('[data-testid="commission-section"]').text()).toContain('Chưa có dữ liệu hoa hồng')
  })

  it('lists customers at risk with their chat link', async () => {
    provider.getProviderReportSummary!.mockResolvedValueOnce(summary({
      atRiskCustomerCount: 7,
      atRiskCustomers: [{ customerId: 'c-9', fullName: 'Lê Văn An', phone: '0901234567', lastVisitAt: '2025-12-01T02:00:00Z', daysSinceLastVisit: 99 }],
    }))
    const { screen, router } = await open()
    expect(screen.get('[data-testid="figure-at-risk"]').text()).toContain('7')
    const row = screen.get('[data-testid="at-risk"] tbody tr')
    expect(row.text()).toContain('01/12/2025')
    expect(row.text()).toContain('99 ngày')
    expect(row.get('a').attributes('href')).toBe('/customers/c-9')
    await row.get('button').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/messages?customerId=c-9&name=L%C3%AA+V%C4%83n+An&phone=0901234567')
  })

  it('tells a failed report from an empty one, and tries again', async () => {
    provider.getProviderReportSummary!.mockRejectedValueOnce(failure())
    const { screen } = await open()
    expect(screen.find('[data-testid="load-failed"]').exists()).toBe(true)
    expect(screen.find('[data-testid="figure-revenue"]').exists()).toBe(false)
    await screen.get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(screen.get('[data-testid="figure-revenue"]').text()).toContain('3.000.000đ')
  })
})
