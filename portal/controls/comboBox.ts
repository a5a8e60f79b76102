import { normalizeSearchText } from './search'

export type OptionValue = string | number | boolean | null | undefined | object

export interface Option {
  label: string
  value: OptionValue
}

function same(a: unknown, b: string): boolean {
  return normalizeSearchText(String(a ?? '')) === b
}

/**
 * The text the combo box offers to add as a new value, or null when typing it would only
 * duplicate an option (by label or value) or a value already chosen, accents and case aside.
 */
export function freeEntryText(search: string, options: readonly Option[], chosen: readonly OptionValue[]): string | null {
  const text = search.trim()
  if (!text) return null
  const key = normalizeSearchText(text)
  if (options.some((o) => same(o.label, key) || same(o.value, key))) return null
  if (chosen.some((v) => same(v, key))) return null
  return text
}

export type EnterAction =
  | { kind: 'add'; text: string }
  | { kind: 'choose'; option: Option }
  | { kind: 'none' }

/** Enter in the search box: add the typed text when offered, else take the only listed option. */
export function comboEnterAction(freeText: string | null, listed: readonly Option[]): EnterAction {
  if (freeText !== null) return { kind: 'add', text: freeText }
  if (listed.length === 1) return { kind: 'choose', option: listed[0]! }
  return { kind: 'none' }
}

/** Appends a value to a multiple choice unless present; typed text counts as present after normalisation. */
export function appendChoice(list: readonly OptionValue[], value: OptionValue, typed: boolean): OptionValue[] {
  const present = typed
    ? list.some((v) => same(v, normalizeSearchText(String(value))))
    : list.some((v) => v === value)
  return present ? [...list] : [...list, value]
}

/** The drop-down's multiple choice: add the value when absent, remove it when present. */
export function toggleChoice(list: readonly OptionValue[], value: OptionValue): OptionValue[] {
  return list.includes(value) ? list.filter((v) => v !== value) : [...list, value]
}

/** Labels of the chosen values in the options' order, as the trigger shows them. */
export function chosenLabels(options: readonly Option[], chosen: readonly OptionValue[]): string[] {
  return options.filter((o) => chosen.includes(o.value)).map((o) => o.label)
}
