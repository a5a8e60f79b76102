import { describe, expect, it } from 'vitest'
import type { MedicalRecord } from '@/core/api/types'
import { visitTimeline } from '@/core/records/visitTimeline'
import { appointmentLabel, durationDays, hasSoapContent, lineAmount, recordListQuery, recordTypeBadge, visitGroups } from './recordFormat'

const record: MedicalRecord = {
  id: 'r1',
  visitDate: '2026-03-01T02:00:00Z',
  visits: [
    { id: 'v1', visitDate: '2026-03-01T02:00:00Z', subjective: 'ngứa', medications: [{ name: 'Amoxicillin' }], supplies: [] },
    { id: 'v2', visitDate: '2026-03-08T02:00:00Z', plan: '', medications: [], attachments: [{ id: 'a', fileUrl: 'x' }] },
    { id: 'v3', visitDate: '2026-03-15T02:00:00Z', plan: 'ngưng thuốc', medications: [{ name: 'Men' }, { name: 'B' }] },
  ],
}

describe('visit timeline and grouping', () => {
  it('shows visits newest first, with empty texts absent', () => {
    const entries = visitTimeline(record)
    expect(entries.map((e) => e.id)).toEqual(['v3', 'v2', 'v1'])
    expect(entries[1].plan).toBeUndefined()
    expect(hasSoapContent(entries)).toBe(true)
    expect(hasSoapContent(visitTimeline({ id: 'r', visits: [{ id: 'v', plan: '' }] }))).toBe(false)
  })

  it('groups lines by visit newest first and leaves out visits without lines of that kind', () => {
    const medications = visitGroups(record, (v) => v.medications)
    expect(medications.map((g) => [g.visit.id, g.lines.length])).toEqual([['v3', 2], ['v1', 1]])
    expect(visitGroups(record, (v) => v.supplies)).toEqual([])
    expect(visitGroups({ id: 'r' }, (v) => v.attachments)).toEqual([])
    const oldestOnly = { ...record, visits: [record.visits![0], { id: 'v9' }] }
    expect(visitGroups(oldestOnly, (v) => v.medications).map((g) => g.visit.id)).toEqual(['v1'])
  })
})

describe('list query', () => {
  it('asks nothing without a customer or a pet', () => {
    expect(recordListQuery([new Date(), new Date()], '', '', 1, 10)).toBeNull()
  })

  it('covers whole local days and leaves out what is not chosen', () => {
    const query = recordListQuery([new Date(2026, 2, 1, 15, 30), new Date(2026, 2, 3, 8)], 'c1', '', 3, 20)
    expect(query).toEqual({
      page: 2,
      size: 20,
      customerId: 'c1',
      dateFrom: new Date(2026, 2, 1, 0, 0, 0, 0).toISOString(),
      dateTo: new Date(2026, 2, 3, 23, 59, 59, 999).toISOString(),
    })
    expect(recordListQuery([null, null], '', 'p1', 1, 10)).toEqual({ page: 0, size: 10, petId: 'p1' })
  })
})

describe('labels and amounts', () => {
  it.each([
    ['CHECKUP', 'Khám bệnh', 'info'],
    ['TEST', 'Xét nghiệm', 'danger'],
    ['SURGERY', 'SURGERY', 'secondary'],
  ])('record type %s', (value, label, variant) => {
    expect(recordTypeBadge(value)).toEqual({ label, variant })
  })

  it.each([
    [50000, 0, 50000],
    [50000, null, 50000],
    [50000, Number.NaN, 50000],
    [50000, 3, 150000],
    [0, 3, 0],
    [null, 3, 0],
  ])('line amount of %s × %s is %s', (price, quantity, amount) => {
    expect(lineAmount(price, quantity)).toBe(amount)
  })

  it('counts days from start to end', () => {
    expect(durationDays('2026-03-01T02:00:00Z', '2026-03-08T02:00:00Z')).toBe(7)
    expect(durationDays('2026-03-08T02:00:00Z', '2026-03-01T02:00:00Z')).toBeNull()
    expect(durationDays(null, '2026-03-01T02:00:00Z')).toBeNull()
  })
})

describe('appointment label', () => {
  it('uses the confirmed time and the services, else the requested time and the default name', () => {
    const at = new Date(2026, 2, 5, 9, 7).toISOString()
    expect(appointmentLabel({ confirmedAt: at, requestedAt: '2020-01-01T00:00:00Z', services: [{ name: 'Khám' }, { name: 'Tắm' }] }))
      .toBe('05/03/2026 09:07 · Khám, Tắm')
    expect(appointmentLabel({ requestedAt: at, services: [], service: null })).toBe('05/03/2026 09:07 · Khám tổng quát')
    expect(appointmentLabel({ requestedAt: at, service: { name: 'Tiêm' } })).toBe('05/03/2026 09:07 · Tiêm')
  })
})
