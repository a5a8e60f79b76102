import { describe, expect, it } from 'vitest'
import {
  createBody, duplicateTimes, existingLinesChanged, medicationLines, supplyLines, updateBody,
  type MedicationForm, type NewRecordForm, type SupplyForm, type VisitEditForm,
} from './recordBody'

const med = (over: Partial<MedicationForm> = {}): MedicationForm => ({
  name: 'Amoxicillin', dosage: '', times: [], daysText: '', instructions: '', unitPriceText: '', quantityText: '1', ...over,
})
const supply = (over: Partial<SupplyForm> = {}): SupplyForm => ({
  itemName: 'Sữa tắm', category: 'FOOD', note: '', unitPriceText: '', quantityText: '1', ...over,
})

describe('medication and supply lines', () => {
  it.each<[string, MedicationForm, unknown]>([
    ['empty name is dropped whatever else it has', med({ name: '  ', times: ['08:00'], unitPriceText: '5.000', quantityText: '3' }), undefined],
    ['texts trimmed, empty ones left out', med({ name: ' Men ', dosage: ' 1 gói ', instructions: '  ' }), { name: 'Men', dosage: '1 gói', timesOfDay: [], quantity: 1 }],
    ['quantity 0 not sent, price without quantity kept', med({ unitPriceText: '50.000', quantityText: '0' }), { name: 'Amoxicillin', timesOfDay: [], unitPrice: 50000 }],
    ['times without empty entries, days and decimal quantity read', med({ times: ['08:00', '', '19:00'], daysText: '5', quantityText: '1,5' }),
      { name: 'Amoxicillin', timesOfDay: ['08:00', '19:00'], durationDays: 5, quantity: 1.5 }],
    ['unreadable or zero numbers left out', med({ daysText: 'năm', unitPriceText: '0', quantityText: '' }), { name: 'Amoxicillin', timesOfDay: [] }],
  ])('%s', (_, line, sent) => {
    expect(medicationLines([line], false)[0]).toEqual(sent)
  })

  it('keeps ids only where asked and drops nameless supplies', () => {
    const lines = [supply({ id: 's1', note: ' theo toa ', unitPriceText: '120.000' }), supply({ itemName: ' ' })]
    expect(supplyLines(lines, true)).toEqual([{ id: 's1', itemName: 'Sữa tắm', category: 'FOOD', note: 'theo toa', unitPrice: 120000, quantity: 1 }])
    expect(supplyLines(lines, false)[0]).not.toHaveProperty('id')
  })

  it('marks every repeat of a time in a named line, none in a nameless one', () => {
    expect(duplicateTimes(med({ times: ['08:00', '12:00', '08:00'] }))).toEqual([0, 2])
    expect(duplicateTimes(med({ name: '', times: ['08:00', '08:00'] }))).toEqual([])
  })
})

const newForm = (over: Partial<NewRecordForm> = {}): NewRecordForm => ({
  petId: 'p1', appointmentId: '', linkToRecordId: '', type: 'CHECKUP', title: ' Viêm da ', visitDate: new Date('2026-03-02T02:00:00Z'),
  subjective: 'ngứa\n', objective: '', assessment: '', plan: '', careInstructions: '', weightText: '', medications: [], supplies: [], ...over,
})

describe('create body', () => {
  it('sends a new record with null appointment, trimmed title, texts as typed and no empty members', () => {
    expect(createBody(newForm({ weightText: '4,5' }))).toEqual({
      petId: 'p1', appointmentId: null, type: 'CHECKUP', title: 'Viêm da', visitDate: '2026-03-02T02:00:00.000Z',
      subjective: 'ngứa\n', weightKg: 4.5, medications: [], supplies: [],
    })
  })

  it('appends with the link and an empty type; weight 0 is not sent', () => {
    const body = createBody(newForm({ linkToRecordId: 'r1', type: '', appointmentId: 'a1', weightText: '0' }))
    expect(body).toMatchObject({ linkToRecordId: 'r1', type: '', appointmentId: 'a1' })
    expect(body).not.toHaveProperty('weightKg')
  })
})

describe('update body and changed lines', () => {
  const loaded = { medications: [med({ id: 'm1', dosage: '1 viên' })], supplies: [supply({ id: 's1' })] }
  const editForm = (over: Partial<VisitEditForm> = {}): VisitEditForm => ({
    title: 'Viêm da', visitDate: new Date('2026-03-02T02:00:00Z'), appointmentId: '', reason: ' Kê nhầm liều ',
    subjective: 'S', objective: 'O', assessment: 'A', plan: 'P', careInstructions: '',
    medications: loaded.medications.map((l) => ({ ...l })), supplies: loaded.supplies.map((l) => ({ ...l })), ...over,
  })

  it.each<[string, Partial<VisitEditForm>, boolean]>([
    ['nothing touched', {}, false],
    ['a new line added', { medications: [med({ id: 'm1', dosage: '1 viên' }), med({ name: 'Men' })] }, false],
    ['only spaces around a name', { medications: [med({ id: 'm1', name: ' Amoxicillin ', dosage: '1 viên' })] }, false],
    ['an empty time added', { medications: [med({ id: 'm1', dosage: '1 viên', times: [''] })] }, false],
    ['dosage changed', { medications: [med({ id: 'm1', dosage: '1/2 viên' })] }, true],
    ['quantity text changed', { supplies: [supply({ id: 's1', quantityText: '2' })] }, true],
    ['existing supply removed', { supplies: [] }, true],
  ])('%s', (_, over, changed) => {
    const form = editForm(over)
    expect(existingLinesChanged(form, loaded)).toBe(changed)
    const body = updateBody(form, loaded)
    if (changed) expect(body.reason).toBe('Kê nhầm liều')
    else expect(body).not.toHaveProperty('reason')
  })

  it('sends texts as they stand, ids of loaded lines, and a picked appointment only', () => {
    const body = updateBody(editForm({ appointmentId: 'a9' }), loaded)
    expect(body).toMatchObject({ careInstructions: '', appointmentId: 'a9', medications: [{ id: 'm1', dosage: '1 viên' }] })
    expect(updateBody(editForm(), loaded)).not.toHaveProperty('appointmentId')
  })
})
