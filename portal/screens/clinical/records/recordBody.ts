import { moneyDigitsOf } from '@/controls/moneyInput'
import { parseNumberText } from '@/controls/numberField'
import type { MedicationLine, NewRecord, RecordVisitUpdate, SupplyLine } from '@/core/api/types'

/** A medication line as the editor holds it: texts, converted only when sent. */
export interface MedicationForm {
  id?: string
  name: string
  dosage: string
  times: string[]
  daysText: string
  instructions: string
  unitPriceText: string
  quantityText: string
}

export interface SupplyForm {
  id?: string
  itemName: string
  category: string
  note: string
  unitPriceText: string
  quantityText: string
}

export interface SoapForm {
  subjective: string
  objective: string
  assessment: string
  plan: string
  careInstructions: string
}

/** A number typed with a comma or a dot, sent only when above 0. */
function positive(text: string): number | undefined {
  const parsed = parseNumberText(text)
  return parsed.ok && parsed.value !== null && parsed.value > 0 ? parsed.value : undefined
}

/** A money text ("50.000" or "50000"), sent only when above 0. */
function price(text: string): number | undefined {
  const amount = Number(moneyDigitsOf(text))
  return amount > 0 ? amount : undefined
}

function trimmedOrOmitted(text: string): string | undefined {
  const value = text.trim()
  return value ? value : undefined
}

/** Only the members that hold a value, so that left-out members are absent rather than undefined. */
function defined<T extends object>(line: T): T {
  return Object.fromEntries(Object.entries(line).filter(([, value]) => value !== undefined)) as T
}

/** Lines with a name, each as the service takes it; `withIds` keeps the ids of loaded lines. */
export function medicationLines(lines: readonly MedicationForm[], withIds: boolean): MedicationLine[] {
  return lines
    .filter((line) => line.name.trim())
    .map((line) => defined<MedicationLine>({
      id: withIds ? line.id : undefined,
      name: line.name.trim(),
      dosage: trimmedOrOmitted(line.dosage),
      timesOfDay: line.times.filter((time) => time.trim()),
      durationDays: positive(line.daysText),
      instructions: trimmedOrOmitted(line.instructions),
      unitPrice: price(line.unitPriceText),
      quantity: positive(line.quantityText),
    }))
}

export function supplyLines(lines: readonly SupplyForm[], withIds: boolean): SupplyLine[] {
  return lines
    .filter((line) => line.itemName.trim())
    .map((line) => defined<SupplyLine>({
      id: withIds ? line.id : undefined,
      itemName: line.itemName.trim(),
      category: line.category,
      note: trimmedOrOmitted(line.note),
      unitPrice: price(line.unitPriceText),
      quantity: positive(line.quantityText),
    }))
}

/** The indexes of times that appear more than once in a named line. */
export function duplicateTimes(line: MedicationForm): number[] {
  if (!line.name.trim()) return []
  return line.times.flatMap((time, i) => (time && line.times.filter((t) => t === time).length > 1 ? [i] : []))
}

export interface NewRecordForm extends SoapForm {
  petId: string
  appointmentId: string
  /** The record appended to; empty for a new record. */
  linkToRecordId: string
  type: string
  title: string
  visitDate: Date
  weightText: string
  medications: MedicationForm[]
  supplies: SupplyForm[]
}

export function createBody(form: NewRecordForm): NewRecord {
  const soap = {
    subjective: form.subjective || undefined,
    objective: form.objective || undefined,
    assessment: form.assessment || undefined,
    plan: form.plan || undefined,
    careInstructions: form.careInstructions || undefined,
  }
  return defined<NewRecord>({
    petId: form.petId,
    appointmentId: form.appointmentId || null,
    linkToRecordId: form.linkToRecordId || undefined,
    type: form.type,
    title: form.title.trim(),
    visitDate: form.visitDate.toISOString(),
    ...soap,
    weightKg: positive(form.weightText),
    medications: medicationLines(form.medications, false),
    supplies: supplyLines(form.supplies, false),
  })
}

/** What an existing line is compared on: its texts as they would be sent. */
function medicationKey(line: MedicationForm): string {
  return JSON.stringify([line.name.trim(), line.dosage.trim(), line.times.filter((t) => t.trim()), line.daysText,
    line.instructions.trim(), line.unitPriceText, line.quantityText])
}

function supplyKey(line: SupplyForm): string {
  return JSON.stringify([line.itemName.trim(), line.category, line.note.trim(), line.unitPriceText, line.quantityText])
}

function changedAmong<Line extends { id?: string }>(now: readonly Line[], loaded: readonly Line[], key: (line: Line) => string): boolean {
  return loaded.some((old) => {
    const current = now.find((line) => line.id === old.id)
    return !current || key(current) !== key(old)
  })
}

/** True when a loaded line was removed or altered; new lines never count. */
export function existingLinesChanged(
  now: { medications: readonly MedicationForm[]; supplies: readonly SupplyForm[] },
  loaded: { medications: readonly MedicationForm[]; supplies: readonly SupplyForm[] },
): boolean {
  const withId = <Line extends { id?: string }>(lines: readonly Line[]) => lines.filter((line) => line.id)
  return changedAmong(now.medications, withId(loaded.medications), medicationKey)
    || changedAmong(now.supplies, withId(loaded.supplies), supplyKey)
}

export interface VisitEditForm extends SoapForm {
  title: string
  visitDate: Date
  /** Picked for a visit that had none; empty otherwise. */
  appointmentId: string
  reason: string
  medications: MedicationForm[]
  supplies: SupplyForm[]
}

export function updateBody(form: VisitEditForm, loaded: { medications: MedicationForm[]; supplies: SupplyForm[] }): RecordVisitUpdate {
  const reason = form.reason.trim()
  return defined<RecordVisitUpdate>({
    title: form.title,
    visitDate: form.visitDate.toISOString(),
    subjective: form.subjective,
    objective: form.objective,
    assessment: form.assessment,
    plan: form.plan,
    careInstructions: form.careInstructions,
    medications: medicationLines(form.medications, true),
    supplies: supplyLines(form.supplies, true),
    reason: existingLinesChanged(form, loaded) && reason ? reason : undefined,
    appointmentId: form.appointmentId || undefined,
  })
}
