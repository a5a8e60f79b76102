import type { Appointment, InventoryUsage } from '@/core/api/types'
import { formatNumber } from '@/controls/numberField'
import { dong } from '@/core/i18n/money'
import { bookedServices, clockText } from '@/core/appointments/appointmentFormat'

export type RiskTone = 'red' | 'amber' | 'teal'

export interface RiskLook {
  label: string
  explanation: string
  tone: RiskTone
}

/** Anything but RED and YELLOW reads as low risk, also a level the portal does not know. */
export function riskLook(level: string | null | undefined): RiskLook {
  if (level === 'RED') {
    return {
      label: 'Đỏ (Cao)',
      explanation: 'Triệu chứng có nguy cơ cao diễn tiến xấu nhanh. Khuyến nghị xếp lịch khám ngay lập tức.',
      tone: 'red',
    }
  }
  if (level === 'YELLOW') {
    return {
      label: 'Vàng (Trung bình)',
      explanation: 'Cần theo dõi sát tình trạng sức khỏe. Khám sàng lọc định kỳ được khuyên dùng.',
      tone: 'amber',
    }
  }
  return {
    label: 'Xanh (Thấp)',
    explanation: 'Sức khỏe bình thường ổn định hoặc triệu chứng nhẹ chưa phát hiện bất thường.',
    tone: 'teal',
  }
}

export type DetailAction =
  | 'edit' | 'confirm' | 'complete' | 'completeAndCreateRecord' | 'noShow' | 'decline' | 'cancel' | 'receipt' | 'message'

/** The action bar of one booking, in the order it is shown; the receipt and message sit at its far end. */
export function detailActions(status: string): DetailAction[] {
  const shown: DetailAction[] = []
  if (status !== 'CANCELLED') shown.push('edit')
  if (status === 'PENDING') shown.push('confirm')
  if (status === 'CONFIRMED') shown.push('complete', 'completeAndCreateRecord', 'noShow')
  if (status === 'PENDING') shown.push('decline')
  if (status === 'CONFIRMED') shown.push('cancel')
  if (status === 'COMPLETED') shown.push('receipt')
  shown.push('message')
  return shown
}

export interface PriceLines {
  /** "Giá: …" */
  price: string
  /** "Phụ thu: …" or "Giảm giá: …", with the reason after a dash; null without an adjustment. */
  adjustment: string | null
  /** "Tổng cộng: …", only beside an adjustment. */
  total: string | null
}

export function priceLines(appointment: Pick<Appointment, 'services' | 'service' | 'priceAdjustmentAmount' | 'priceAdjustmentReason'>): PriceLines {
  const sum = bookedServices(appointment).reduce((total, service) => total + (service.price ?? 0), 0)
  const price = `Giá: ${sum === 0 ? 'N/A' : dong(sum)}`
  const amount = appointment.priceAdjustmentAmount ?? 0
  if (amount === 0) return { price, adjustment: null, total: null }
  const kind = amount > 0 ? 'Phụ thu' : 'Giảm giá'
  const reason = appointment.priceAdjustmentReason ? ` — ${appointment.priceAdjustmentReason}` : ''
  return { price, adjustment: `${kind}: ${dong(Math.abs(amount))}${reason}`, total: `Tổng cộng: ${dong(sum + amount)}` }
}

export function commitmentText(appointment: Pick<Appointment, 'commitmentAccepted' | 'commitmentAcceptedAt'>): string {
  if (!appointment.commitmentAccepted) return 'Chưa ký cam kết'
  const at = appointment.commitmentAcceptedAt ? new Date(appointment.commitmentAcceptedAt) : null
  const time = at && !Number.isNaN(at.getTime()) ? ` · ${clockText(at)}` : ''
  return `Đã ký cam kết đến/thanh toán/đón thú cưng${time}`
}

/** "Bông gạc × 2,5 gói" */
export function usageText(usage: InventoryUsage): string {
  return `${usage.itemName} × ${formatNumber(usage.quantity)}${usage.unit ? ` ${usage.unit}` : ''}`
}

/** The owner's no-show history, only when there is one. */
export function noShowWarning(count: number | null | undefined): string | null {
  return count && count > 0 ? `Khách này đã lỡ hẹn (no-show) ${count} lần` : null
}

export interface SupplyLine {
  itemId: string | null
  quantity: number | null
}

/** The lines that name an item and a quantity above zero; the others are left out, not refused. */
export function usedSupplies(lines: readonly SupplyLine[]): { inventoryItemId: string; quantity: number }[] {
  return lines
    .filter((line) => !!line.itemId && typeof line.quantity === 'number' && Number.isFinite(line.quantity) && line.quantity > 0)
    .map((line) => ({ inventoryItemId: line.itemId!, quantity: line.quantity! }))
}
