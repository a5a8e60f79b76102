import type { Id, Timestamp } from './common'

export interface MonthAmount {
  /** "YYYY-MM". */
  month: string
  amount: number
}

export interface AtRiskCustomer {
  customerId: Id
  fullName?: string | null
  /** For opening the chat with the customer. */
  phone?: string | null
  lastVisitAt?: Timestamp | null
  daysSinceLastVisit: number
}

/** The six-month window's figures; amounts in đồng. */
export interface ReportSummary {
  totalRevenue: number
  totalCost: number
  totalGrossProfit: number
  grossMarginPercent: number
  repeatVisitRatePercent: number
  customersWithRepeatVisit: number
  customersWithCompletedVisit: number
  /** 60 when absent. */
  atRiskThresholdDays?: number | null
  /** All customers at risk; the list carries the longest absent of them. */
  atRiskCustomerCount?: number | null
  atRiskCustomers: AtRiskCustomer[]
  /** Oldest month first. */
  revenueByMonth: MonthAmount[]
  costByMonth: MonthAmount[]
}

export interface StaffCommission {
  fullName?: string | null
  completedAppointmentCount: number
  totalCommission: number
}

export interface CommissionSummary {
  commissionByMonth: MonthAmount[]
  byStaff: StaffCommission[]
}
