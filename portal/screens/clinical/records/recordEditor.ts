import type { Option } from '@/controls/comboBox'
import { moneyDigitsOf } from '@/controls/moneyInput'
import { editableNumber, parseNumberText } from '@/controls/numberField'
import type { Appointment, AppointmentQuery, InventoryItem, MedicalRecord, MedicationLine, Pet, RecordVisit, SupplyLine } from '@/core/api/types'
import { localeDate, shortDate } from '@/core/i18n/dates'
import { speciesLabel } from '@/core/pets/petOptions'
import { duplicateTimes, medicationLines, supplyLines, type MedicationForm, type SoapForm, type SupplyForm } from './recordBody'
import { durationDays, lineAmount, recordTypeBadge, recordTypes } from './recordFormat'

export const timePresets = [
  { label: 'Sáng', time: '08:00' },
  { label: 'Trưa', time: '12:00' },
  { label: 'Tối', time: '19:00' },
] as const

/** Photos above this are refused before compression. */
export const maxPhotoBytes = 15 * 1024 * 1024

export const emptyMedication = (): MedicationForm => ({
  name: '', dosage: '', times: [], daysText: '', instructions: '', unitPriceText: '', quantityText: '1',
})

export const emptySupply = (): SupplyForm => ({ itemName: '', category: 'FOOD', note: '', unitPriceText: '', quantityText: '1' })

export const emptySoap = (): SoapForm => ({ subjective: '', objective: '', assessment: '', plan: '', careInstructions: '' })

/** A preset adds its time when absent and takes every entry of it away when present. */
export function togglePreset(times: readonly string[], time: string): string[] {
  return times.includes(time) ? times.filter((t) => t !== time) : [...times, time]
}

/** The "Giờ này bị trùng" marks of every line, by line and time. */
export function timeErrors(lines: readonly MedicationForm[]): string[][] {
  return lines.map((line) => {
    const repeated = duplicateTimes(line)
    return line.times.map((_, i) => (repeated.includes(i) ? 'Giờ này bị trùng' : ''))
  })
}

export function hasDuplicateTimes(lines: readonly MedicationForm[]): boolean {
  return lines.some((line) => duplicateTimes(line).length > 0)
}

/** What a line costs as typed: an empty, zero or unreadable quantity counts once. */
export function formLineAmount(line: { unitPriceText: string; quantityText: string }): number {
  const quantity = parseNumberText(line.quantityText)
  return lineAmount(Number(moneyDigitsOf(line.unitPriceText)), quantity.ok ? quantity.value : null)
}

export function linesTotal(lines: readonly { unitPriceText: string; quantityText: string }[]): number {
  return lines.reduce((sum, line) => sum + formLineAmount(line), 0)
}

function priceText(price: number | null | undefined): string {
  return typeof price === 'number' && price > 0 ? String(Math.round(price)) : ''
}

function quantityText(quantity: number | null | undefined): string {
  return typeof quantity === 'number' && quantity > 0 ? editableNumber(quantity) : '1'
}

/** A stored line as the form edits it: days counted from its dates, a missing quantity as 1. */
export function medicationFormOf(line: MedicationLine): MedicationForm {
  const days = durationDays(line.startDate, line.endDate)
  return {
    id: line.id,
    name: line.name ?? '',
    dosage: line.dosage ?? '',
    times: [...(line.timesOfDay ?? [])],
    daysText: days === null ? '' : String(days),
    instructions: line.instructions ?? '',
    unitPriceText: priceText(line.unitPrice),
    quantityText: quantityText(line.quantity),
  }
}

export function supplyFormOf(line: SupplyLine): SupplyForm {
  return {
    id: line.id,
    itemName: line.itemName ?? '',
    category: line.category || 'OTHER',
    note: line.note ?? '',
    unitPriceText: priceText(line.unitPrice),
    quantityText: quantityText(line.quantity),
  }
}

/** The active stock items as picker options: "{name} ({unit})", valued by name. */
export function stockOptions(items: readonly InventoryItem[]): Option[] {
  return items.filter((item) => item.isActive).map((item) => ({ value: item.name, label: `${item.name} (${item.unit})` }))
}

/** A name picked from stock fills an empty unit price with the item's selling price. */
export function priceFromStock(items: readonly InventoryItem[], name: string, currentPriceText: string): string {
  if (currentPriceText) return currentPriceText
  const item = items.find((i) => i.isActive && i.name === name)
  return priceText(item?.sellingPrice)
}

export const petOption = (p: Pet): Option => ({ value: p.id, label: `${p.name} (${speciesLabel(p.species)})` })

/** A record the examination may be appended to, as the link picker lists it. */
export function petRecordOption(record: MedicalRecord): Option {
  const visits = record.linkedVisitCount ? ` · Đã gắn ${record.linkedVisitCount} buổi` : ''
  return { value: record.id, label: `${record.title ?? ''} · ${localeDate(record.visitDate)}${visits}` }
}

const recordTypeValues = new Set(recordTypes.map((t) => t.value))

function bookedServices(a: Appointment) {
  return a.services?.length ? a.services : a.service ? [a.service] : []
}

/** Whether an appointment's services include the record type; any appointment fits no type. */
export function appointmentFitsType(a: Appointment, type: string): boolean {
  return !type || bookedServices(a).some((s) => s.category === type)
}

/** The record type an appointment suggests: its first service's category, when that is a record type. */
export function recordTypeOf(a: Appointment): string | null {
  const category = bookedServices(a)[0]?.category
  return category && recordTypeValues.has(category) ? category : null
}

export function appointmentTime(a: Appointment): Date {
  return new Date(a.confirmedAt ?? a.requestedAt)
}

/** The window the related-appointment picker searches: one year back to three months ahead. */
export function appointmentWindow(now: Date): Pick<AppointmentQuery, 'dateFrom' | 'dateTo' | 'size'> {
  const from = new Date(now)
  from.setFullYear(from.getFullYear() - 1)
  const to = new Date(now)
  to.setMonth(to.getMonth() + 3)
  return { dateFrom: from.toISOString(), dateTo: to.toISOString(), size: 200 }
}

export function relatedPlaceholder(state: { petChosen: boolean; loading: boolean; type: string; fitting: number }): string {
  if (!state.petChosen) return 'Chọn thú cưng trước'
  if (state.loading) return 'Đang tải...'
  if (state.type && state.fitting === 0) return 'Không có lịch hẹn phù hợp'
  return 'Không liên kết'
}

/** Which prefill a new-record screen opened with: from an appointment, from a customer, or none. */
export function prefillKind(query: { customerId?: string; petId?: string; appointmentId?: string }): 'appointment' | 'customer' | null {
  if (query.customerId && query.petId && query.appointmentId) return 'appointment'
  if (query.customerId && query.petId) return 'customer'
  return null
}

export interface NewRecordChoices extends SoapForm {
  customerId: string
  petId: string
  appointmentId: string
  type: string
  title: string
}

export type FieldErrors = Partial<Record<keyof NewRecordChoices | 'reason', string>>

const soapMessages = [
  ['subjective', 'Vui lòng nhập nội dung Chủ quan (S)'],
  ['objective', 'Vui lòng nhập nội dung Khách quan (O)'],
  ['assessment', 'Vui lòng nhập nội dung Đánh giá (A)'],
  ['plan', 'Vui lòng nhập nội dung Kế hoạch (P)'],
] as const

function soapErrors(form: SoapForm): FieldErrors {
  return Object.fromEntries(soapMessages.filter(([field]) => !form[field].trim()))
}

/** An appended examination needs its appointment and a title; a new record its type and all of S, O, A, P. */
export function newRecordErrors(form: NewRecordChoices, appending: boolean): FieldErrors {
  const errors: FieldErrors = {}
  if (!form.customerId) errors.customerId = 'Vui lòng chọn khách hàng'
  if (!form.petId) errors.petId = 'Vui lòng chọn thú cưng'
  if (appending) {
    if (!form.appointmentId) errors.type = 'Chọn "Lịch hẹn liên quan" là buổi khám lần này để gắn vào hồ sơ'
    if (!form.title.trim()) errors.title = 'Vui lòng nhập chẩn đoán / tiêu đề'
    return errors
  }
  if (!form.type) errors.type = 'Vui lòng chọn loại khám'
  if (!form.title.trim()) errors.title = 'Vui lòng nhập tiêu đề'
  return { ...errors, ...soapErrors(form) }
}

export function visitEditErrors(form: SoapForm & { reason: string }, linesChanged: boolean): FieldErrors {
  const errors = soapErrors(form)
  if (linesChanged && !form.reason.trim()) errors.reason = 'Vui lòng nhập lý do khi sửa/xoá thuốc hoặc đồ cần mua đã có sẵn'
  return errors
}

/** The visits of a record; a record written before visits existed is its own single visit. */
export function visitsOf(record: MedicalRecord): RecordVisit[] {
  if (record.visits?.length) return record.visits
  return [{
    id: record.id, visitDate: record.visitDate, title: record.title, appointmentId: null,
    subjective: record.subjective, objective: record.objective, assessment: record.assessment, plan: record.plan,
    careInstructions: record.careInstructions, medications: [], supplies: [], attachments: record.attachments ?? [],
  }]
}

/** The visit picker: newest first, the newest marked. */
export function visitOptions(record: MedicalRecord): Option[] {
  return [...visitsOf(record)].reverse().map((v, i) => ({
    value: v.id,
    label: `${shortDate(v.visitDate)} · ${v.title ?? ''}${i === 0 ? ' (gần nhất)' : ''}`,
  }))
}

/** The title a newly tied appointment gives a visit. */
export function titleForAppointment(recordType: string | null | undefined, a: Appointment): string {
  return `Bệnh án ${recordTypeBadge(recordType).label} ${shortDate(appointmentTime(a))}`
}

export interface VisitSnapshot {
  soap: SoapForm
  medications: MedicationForm[]
  supplies: SupplyForm[]
}

/** The lines as an update would send them, for comparing with what was loaded. */
export function sentLines(lines: { medications: readonly MedicationForm[]; supplies: readonly SupplyForm[] }): string {
  return JSON.stringify([medicationLines(lines.medications, true), supplyLines(lines.supplies, true)])
}

export interface VisitDraft extends VisitSnapshot {
  newPhotos: number
  deletedPhotos: number
  appointmentPicked: boolean
}

/** Changes that switching to another visit would lose. */
export function hasUnsavedChanges(draft: VisitDraft, loaded: VisitSnapshot): boolean {
  const texts = (Object.keys(loaded.soap) as (keyof SoapForm)[]).some((k) => draft.soap[k] !== loaded.soap[k])
  return texts || draft.newPhotos > 0 || draft.deletedPhotos > 0 || draft.appointmentPicked || sentLines(draft) !== sentLines(loaded)
}

/** Picked files in order: non-images are skipped quietly, those over 15 MB are refused by name. */
export function screenPhotos(files: readonly File[]): { accepted: File[]; tooLarge: File[] } {
  const images = files.filter((f) => f.type.startsWith('image/'))
  return { accepted: images.filter((f) => f.size <= maxPhotoBytes), tooLarge: images.filter((f) => f.size > maxPhotoBytes) }
}
