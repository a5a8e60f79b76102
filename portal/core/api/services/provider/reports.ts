import type { CallFunction } from '../../client'
import type { CommissionSummary, ReportSummary } from '../../types/report'

export function reportOperations(call: CallFunction) {
  return {
    getProviderReportSummary: () => call<ReportSummary>('GET', '/api/v1/provider/reports/summary'),
    getProviderCommissionSummary: () => call<CommissionSummary>('GET', '/api/v1/provider/reports/commission-summary'),
  }
}
