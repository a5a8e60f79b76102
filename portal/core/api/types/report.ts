import type { Schemas } from './common'

export type MonthAmount = Schemas['MonthAmount']
export type AtRiskCustomer = Schemas['AtRiskCustomer']
/** The six-month window's figures; amounts in đồng. */
export type ReportSummary = Schemas['ReportSummary']
export type StaffCommission = Schemas['StaffCommission']
export type CommissionSummary = Schemas['CommissionSummary']
