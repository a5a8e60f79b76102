import { computed } from 'vue'
import { useApi } from '@/core/api'
import type { CommissionSummary } from '@/core/api/types/report'
import { useLoad } from '@/core/loading/useLoad'
import { bars, hasAmounts, profitBars } from './reportFormat'

/** The reports screen's two loads and what its charts draw from them. */
export function useReports() {
  const api = useApi()
  const summary = useLoad(() => api.provider.getProviderReportSummary())
  const commission = useLoad(() => api.provider.getProviderCommissionSummary())

  // The commission summary is asked for only once the figures above it have been answered.
  void summary.reload().then(() => commission.reload())

  const revenue = computed(() => summary.data.value?.revenueByMonth ?? [])
  const cost = computed(() => summary.data.value?.costByMonth ?? [])

  return {
    summary,
    commission,
    revenue,
    cost,
    atRisk: computed(() => summary.data.value?.atRiskCustomers ?? []),
    profit: computed(() => summary.data.value?.totalGrossProfit ?? 0),
    revenueBars: computed(() => bars(revenue.value, true)),
    profitChart: computed(() => profitBars(revenue.value, cost.value)),
    commissionBars: computed(() => bars(commission.data.value?.commissionByMonth ?? [])),
  }
}

/** Commission is drawn only when some staff member has earned some. */
export function commissionDrawn(summary: CommissionSummary): boolean {
  return (summary.byStaff ?? []).length > 0 && hasAmounts(summary.commissionByMonth)
}
