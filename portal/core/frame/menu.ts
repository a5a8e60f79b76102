export interface MenuEntry {
  path: string
  label: string
  icon: string
  /** The tour anchor: "nav-" and the path without its leading slash ("nav-overview" for "/"). */
  anchor: string
}

const entry = (path: string, label: string, icon: string): MenuEntry => ({
  path, label, icon, anchor: `nav-${path === '/' ? 'overview' : path.slice(1)}`,
})

export const menuEntries: readonly MenuEntry[] = [
  entry('/', 'Tổng quan', 'fa-chart-pie'),
  entry('/appointments', 'Lịch hẹn', 'fa-calendar-days'),
  entry('/reminders', 'Nhắc lịch', 'fa-bell'),
  entry('/customers', 'Khách hàng & Thú cưng', 'fa-users'),
  entry('/records', 'Tra cứu bệnh án', 'fa-file-medical'),
  entry('/messages', 'Tin nhắn', 'fa-comments'),
  entry('/reviews', 'Đánh giá', 'fa-star'),
  entry('/care-guides', 'Cẩm nang', 'fa-book-open'),
  entry('/services', 'Cài đặt dịch vụ', 'fa-briefcase-medical'),
  entry('/inventory', 'Kho vật tư', 'fa-pills'),
  entry('/reports', 'Báo cáo', 'fa-chart-line'),
  entry('/settings', 'Cài đặt phòng khám', 'fa-gear'),
]

/** The entry's own screen is open (a detail page below it does not count). */
export function isHighlighted(entryPath: string, currentPath: string): boolean {
  return entryPath === currentPath
}

/** The icon lights up on the entry's screen and every page below it; "/" only on itself. */
export function isIconBright(entryPath: string, currentPath: string): boolean {
  if (entryPath === currentPath) return true
  return entryPath !== '/' && currentPath.startsWith(`${entryPath}/`)
}

export function pageTitle(currentPath: string, entries: readonly MenuEntry[] = menuEntries): string {
  const exact = entries.find((e) => e.path === currentPath)
  if (exact) return exact.label
  const parents = entries.filter((e) => e.path !== '/' && currentPath.startsWith(`${e.path}/`))
  parents.sort((a, b) => b.path.length - a.path.length)
  return parents[0]?.label ?? 'Ternova'
}

const clinicTypeLabels: Record<string, string> = {
  VET_CLINIC: 'Phòng khám thú y',
  SPA_GROOMING: 'Spa & chăm sóc lông',
  BOARDING: 'Lưu trú thú cưng',
  TRANSPORT: 'Vận chuyển thú cưng',
  DOG_WALKING: 'Dắt chó đi dạo',
  HOME_VET: 'Khám tại nhà',
  PET_SHOP: 'Cửa hàng thú cưng',
  RESCUE_ORG: 'Tổ chức cứu hộ',
  OTHER: 'Khác',
}

export function clinicTypeLabel(type: string | null | undefined): string {
  return (type && clinicTypeLabels[type]) || 'Đối tác Ternova'
}
