import type { SearchResults, StockItemHit } from '@/core/api/types/search'
import { shortCode } from '@/core/i18n/shortCode'
import { formatDay } from '@/controls/calendar'
import { normalizeSearchText } from '@/controls/search'
import { menuEntries } from '@/core/frame/menu'

export type PaletteGroup = 'recent' | 'action' | 'customer' | 'pet' | 'appointment' | 'record' | 'stock' | 'screen'

/** One line of the command box: where it leads, or for `pick`, the step it starts. */
export interface PaletteEntry {
  /** Unique among the entries shown, and the same for the same thing across searches. */
  key: string
  group: PaletteGroup
  label: string
  detail?: string
  icon: string
  to: string
  /** "Nhập kho" needs an item first: choosing it turns the box into a stock item picker. */
  pick?: 'receive'
}

export const groupTitles: Record<PaletteGroup, string> = {
  recent: 'Gần đây',
  action: 'Thao tác',
  customer: 'Khách hàng',
  pet: 'Thú cưng',
  appointment: 'Lịch hẹn sắp tới',
  record: 'Bệnh án',
  stock: 'Kho vật tư',
  screen: 'Màn hình',
}

/** The query key a screen reads to open one of its popups on arrival. */
export const actionQueryKey = 'action'

export const actionEntries: readonly PaletteEntry[] = [
  { key: 'action:appointment', group: 'action', label: 'Thêm lịch hẹn', icon: 'fa-calendar-plus', to: '/appointments?action=new' },
  { key: 'action:reminder', group: 'action', label: 'Tạo nhắc lịch', icon: 'fa-bell', to: '/reminders?action=new' },
  { key: 'action:receive', group: 'action', label: 'Nhập kho', icon: 'fa-truck', to: '/inventory', pick: 'receive' },
  { key: 'action:customer', group: 'action', label: 'Thêm khách hàng', icon: 'fa-user-plus', to: '/customers?action=new' },
]

export const screenEntries: readonly PaletteEntry[] = menuEntries.map((menu) => ({
  key: `screen:${menu.path}`, group: 'screen', label: menu.label, icon: menu.icon, to: menu.path,
}))

function words(text: string): string[] {
  return normalizeSearchText(text).split(/[^\p{L}\p{N}]+/u).filter(Boolean)
}

/** Every typed word begins a word of the label, marks optional: "them lich" finds "Thêm lịch hẹn". */
export function labelMatches(query: string, label: string): boolean {
  const typed = words(query)
  const own = words(label)
  return typed.length > 0 && typed.every((t) => own.some((w) => w.startsWith(t)))
}

/** The actions and screens whose names match what was typed, actions first. */
export function commandsMatching(query: string): PaletteEntry[] {
  return [...actionEntries, ...screenEntries].filter((entry) => labelMatches(query, entry.label))
}

function pad2(n: number): string {
  return String(n).padStart(2, '0')
}

/** 07/03/2025 14:30, in local time. */
export function dayAndTime(instant: string): string {
  const at = new Date(instant)
  return `${formatDay(at)} ${pad2(at.getHours())}:${pad2(at.getMinutes())}`
}

/** The service's groups as entries, in the order the box shows them. */
export function resultEntries(results: SearchResults): PaletteEntry[] {
  return [
    ...results.customers.map((c): PaletteEntry => ({
      key: `customer:${c.id}`, group: 'customer', label: c.fullName, detail: c.phone ?? undefined, icon: 'fa-user',
      to: `/customers/${encodeURIComponent(c.id)}`,
    })),
    ...results.pets.map((p): PaletteEntry => ({
      key: `pet:${p.id}`, group: 'pet', label: p.name, detail: `Chủ nuôi: ${p.customerName}`, icon: 'fa-paw',
      to: `/customers/${encodeURIComponent(p.customerId)}?pet=${encodeURIComponent(p.id)}`,
    })),
    ...results.appointments.map((a): PaletteEntry => ({
      key: `appointment:${a.id}`, group: 'appointment', label: `${a.customerName} · ${a.petName}`, detail: dayAndTime(a.time),
      icon: 'fa-calendar-check', to: `/appointments/${encodeURIComponent(a.id)}`,
    })),
    ...results.records.map((r): PaletteEntry => ({
      key: `record:${r.id}`, group: 'record', label: r.title,
      detail: [shortCode(r.id), r.petName, r.customerName, formatDay(new Date(r.visitDate))].filter(Boolean).join(' · '),
      icon: 'fa-file-medical', to: `/records/${encodeURIComponent(r.id)}`,
    })),
    ...results.stockItems.map((s) => stockEntry(s, 'history')),
  ]
}

/** A stock item opens its batch history, or its receiving popup when picked for "Nhập kho". */
export function stockEntry(item: StockItemHit, action: 'history' | 'receive'): PaletteEntry {
  return {
    key: `stock:${item.id}`, group: 'stock', label: item.name, detail: [item.category, item.unit].filter(Boolean).join(' · '),
    icon: 'fa-pills', to: `/inventory?item=${encodeURIComponent(item.id)}&action=${action}`,
  }
}

export interface EntrySection {
  group: PaletteGroup
  title: string
  /** Each with its position in the flat list the arrow keys walk. */
  entries: { entry: PaletteEntry; index: number }[]
}

/** Consecutive entries of one group under one title; positions follow the given order. */
export function sections(entries: readonly PaletteEntry[]): EntrySection[] {
  const out: EntrySection[] = []
  entries.forEach((entry, index) => {
    const last = out[out.length - 1]
    if (last && last.group === entry.group) last.entries.push({ entry, index })
    else out.push({ group: entry.group, title: groupTitles[entry.group], entries: [{ entry, index }] })
  })
  return out
}
