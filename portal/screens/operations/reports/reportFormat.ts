import type { MonthAmount } from '@/core/api/types/report'
import { formatOneDecimal } from '@/controls/numberField'


/** 12.46 → "12,5%": one decimal, the Vietnamese way. */
export function percentText(value: number | null | undefined): string {
  return `${formatOneDecimal(value ?? 0)}%`
}

/** "2026-03" → "Th 3"; a month text of another shape is shown as it came. */
export function monthLabel(month: string): string {
  const match = /^\d{4}-(\d{2})$/.exec(month)
  return match ? `Th ${Number(match[1])}` : month
}

export interface Bar {
  month: string
  label: string
  amount: number
  /** Percentage of the chart's height. */
  height: number
  /** Drawn in the loss colour. */
  negative: boolean
  /** The amount stays written above the bar, not only on hover. */
  pinned: boolean
}

/** A zero month still shows a stub of this height, so every month of the window is visible. */
export const MIN_BAR_PERCENT = 2

function barHeight(size: number, scale: number): number {
  return Math.max((size / scale) * 100, MIN_BAR_PERCENT)
}

/**
 * One bar per month in list order, scaled by the largest amount (at least 1). With `pinMax`
 * the first month with the largest amount carries it as a permanent label when it is above 0.
 */
export function bars(months: MonthAmount[], pinMax = false): Bar[] {
  const amounts = months.map((m) => m.amount ?? 0)
  const largest = Math.max(0, ...amounts)
  const scale = Math.max(largest, 1)
  const pinnedAt = pinMax && largest > 0 ? amounts.indexOf(largest) : -1
  return months.map((m, i) => ({
    month: m.month,
    label: monthLabel(m.month),
    amount: amounts[i] ?? 0,
    height: barHeight(amounts[i] ?? 0, scale),
    negative: false,
    pinned: i === pinnedAt,
  }))
}

/**
 * Revenue minus cost month by month, paired by position (a missing cost counts as 0); bars
 * are drawn by their absolute value against the largest absolute profit, losses in red.
 */
export function profitBars(revenue: MonthAmount[], cost: MonthAmount[]): Bar[] {
  const profits = revenue.map((m, i) => (m.amount ?? 0) - (cost[i]?.amount ?? 0))
  const scale = Math.max(1, ...profits.map(Math.abs))
  return revenue.map((m, i) => ({
    month: m.month,
    label: monthLabel(m.month),
    amount: profits[i] ?? 0,
    height: barHeight(Math.abs(profits[i] ?? 0), scale),
    negative: (profits[i] ?? 0) < 0,
    pinned: false,
  }))
}

/** A chart is drawn only when at least one of its months is above 0. */
export function hasAmounts(months: MonthAmount[] | null | undefined): boolean {
  return (months ?? []).some((m) => (m.amount ?? 0) > 0)
}

/** The messages screen opened on a conversation with this customer. */
export function chatLink(customer: { customerId: string; fullName?: string | null; phone?: string | null }): string {
  const query = new URLSearchParams({ customerId: customer.customerId, name: customer.fullName ?? '' })
  if (customer.phone) query.set('phone', customer.phone)
  return `/messages?${query.toString()}`
}
