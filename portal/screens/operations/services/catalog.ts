import type { Service } from '@/core/api/types'
import { dong } from '@/core/i18n/money'

export const categories = [
  { value: 'CHECKUP', label: 'Khám bệnh' },
  { value: 'VACCINE', label: 'Tiêm phòng' },
  { value: 'GROOMING', label: 'Spa / Grooming' },
  { value: 'BOARDING', label: 'Khách sạn' },
  { value: 'LAB_TEST', label: 'Xét nghiệm' },
  { value: 'HOME_VISIT', label: 'Khám tại nhà' },
  { value: 'TRANSPORT', label: 'Vận chuyển' },
  { value: 'OTHER', label: 'Khác' },
]

export const priceTypes = [
  { value: 'FIXED', label: 'Giá cố định' },
  { value: 'FROM', label: 'Giá "từ" (theo cân nặng/tình trạng)' },
  { value: 'CONTACT', label: 'Liên hệ báo giá' },
]

export function categoryLabel(category: string): string {
  return categories.find((entry) => entry.value === category)?.label ?? category
}

export function formatPrice(price: number | null | undefined): string {
  return typeof price === 'number' ? dong(price) : '—'
}

export function priceText(service: Pick<Service, 'configured' | 'price' | 'priceType'>): string {
  if (!service.configured) return '—'
  if (service.priceType === 'CONTACT') return 'Liên hệ'
  if (service.priceType === 'FROM') return `Từ ${formatPrice(service.price)}`
  return formatPrice(service.price)
}

export type StatusTab = 'all' | 'active' | 'inactive' | 'unconfigured'

export const statusTabs: { value: StatusTab; label: string }[] = [
  { value: 'all', label: 'Tất cả' },
  { value: 'active', label: 'Đang bật' },
  { value: 'inactive', label: 'Đang tắt' },
  { value: 'unconfigured', label: 'Chưa cấu hình' },
]

const keeps: Record<StatusTab, (service: Service) => boolean> = {
  all: () => true,
  active: (s) => s.configured && !!s.isActive,
  inactive: (s) => s.configured && !s.isActive,
  unconfigured: (s) => !s.configured,
}

const collator = new Intl.Collator('vi')

/** Status tab, then category (null keeps all); configured first, then by name. */
export function shownServices(list: Service[], tab: StatusTab, category: string | null): Service[] {
  return list
    .filter(keeps[tab])
    .filter((s) => category === null || s.category === category)
    .sort((a, b) => Number(b.configured) - Number(a.configured) || collator.compare(a.name, b.name))
}

/** One chip per category present in the list, in the catalogue's order. */
export function categoryChips(list: Service[]): { value: string; label: string }[] {
  const present = new Set(list.map((s) => s.category))
  return categories.filter((entry) => present.has(entry.value))
}

export interface ServiceForm {
  name: string
  description: string
  category: string
  priceType: string
  price: string
  /** Whole minutes, as the number field read them. */
  durationMinutes: number | null
  /** A percentage, as the number field read it ("2,5" is 2.5 %). */
  commission: number | null
  isActive: boolean
}

export type ServiceFormErrors = Partial<Record<'name' | 'price' | 'durationMinutes' | 'commission' | 'service', string>>

export function blankForm(category = 'CHECKUP'): ServiceForm {
  return { name: '', description: '', category, priceType: 'FIXED', price: '', durationMinutes: null, commission: null, isActive: true }
}

export function formFromService(service: Service): ServiceForm {
  const rate = service.commissionRate
  return {
    name: service.name,
    description: service.description ?? '',
    category: service.category || 'OTHER',
    priceType: service.priceType || 'FIXED',
    price: typeof service.price === 'number' ? String(service.price) : '',
    durationMinutes: typeof service.durationMinutes === 'number' ? service.durationMinutes : null,
    commission: rate ? Math.round(rate * 100 * 100) / 100 : null,
    isActive: service.isActive ?? true,
  }
}

const numberOf = (text: string) => (text.trim() === '' ? NaN : Number(text))

/** The service's own rule for a duration, told in the field as soon as a decimal is typed. */
export const durationRule = 'Vui lòng nhập thời lượng hợp lệ (số phút nguyên, lớn hơn 0).'

export function validateServiceForm(form: ServiceForm, kind: 'configure' | 'custom', serviceChosen = true): ServiceFormErrors {
  const errors: ServiceFormErrors = {}
  if (kind === 'custom' && !form.name.trim()) errors.name = 'Vui lòng nhập tên dịch vụ'
  if (kind === 'configure' && !serviceChosen) errors.service = 'Vui lòng chọn dịch vụ'
  if (form.priceType !== 'CONTACT') {
    const price = numberOf(form.price)
    if (!(price > 0)) errors.price = 'Vui lòng nhập giá hợp lệ'
  }
  if (!((form.durationMinutes ?? 0) > 0)) errors.durationMinutes = 'Vui lòng nhập thời lượng hợp lệ'
  const commission = form.commission
  if (commission !== null && !(commission >= 0 && commission <= 100)) errors.commission = 'Hoa hồng phải trong khoảng 0-100%'

  return errors
}

/** The values both dialogs send: a price of 0 for "contact us", the commission as a fraction. */
export function formValues(form: ServiceForm) {
  return {
    price: form.priceType === 'CONTACT' ? 0 : Number(form.price),
    priceType: form.priceType,
    durationMinutes: form.durationMinutes,
    commissionRate: form.commission === null ? 0 : form.commission / 100,
    isActive: form.isActive,
  }
}

export function customBody(form: ServiceForm) {
  return { name: form.name.trim(), description: form.description.trim(), category: form.category, ...formValues(form) }
}
