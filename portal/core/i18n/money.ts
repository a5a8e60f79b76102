import { formatMoneyDigits } from '@/controls/moneyInput'

/** Đồng as the screens write them: 1250000 → "1.250.000đ"; whole đồng, a loss keeps its sign. */
export function dong(amount: number | null | undefined): string {
  const whole = Math.round(amount ?? 0)
  return `${whole < 0 ? '-' : ''}${formatMoneyDigits(String(Math.abs(whole)))}đ`
}

const currencyFormat = new Intl.NumberFormat('vi-VN', { style: 'currency', currency: 'VND' })

/** The Vietnamese currency format of the receipt and the stock: 150.000 ₫. */
export function currency(amount: number): string {
  return currencyFormat.format(amount)
}
