import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import type { MedicalRecord } from '@/core/api/types'
import { filterKeyPrefix } from '@/core/services/persistFilters'
import { useSessionStore } from '@/core/session'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import RecordDetailScreen from './RecordDetailScreen.vue'
import RecordsScreen from './RecordsScreen.vue'

useScreenHarness()

// A vet of two clinics working in the second; a third clinic's record reaches them through a shared customer.
const record = (id: string, providerId: string): MedicalRecord => ({ id, providerId, title: `Khám ${id}`, visitDate: '2026-03-01T02:00:00Z' })
const records = [record('r1', 'p1'), record('r2', 'p2'), record('r3', 'p3')]

beforeEach(() => {
  const session = useSessionStore()
  session.setUser({
    fullName: 'Lan', email: 'lan@demo.test',
    providers: [{ providerId: 'p1', providerName: 'Một', staffRole: 'VET' }, { providerId: 'p2', providerName: 'Hai', staffRole: 'VET' }],
  })
  session.setCurrentProviderId('p2')
})
afterEach(() => localStorage.clear())

describe('record edit buttons follow the clinic the user is working in', () => {
  it('the list shows "Sửa" on that clinic\'s records only', async () => {
    sessionStorage.setItem(`${filterKeyPrefix}records`, JSON.stringify({ filterCustomerId: 'c1' }))
    const { wrapper } = await mountScreen(RecordsScreen, {
      api: { provider: {
        getProviderMedicalRecords: async () => ({ items: records, totalElements: 3 }),
        getProviderCustomerById: async () => ({ id: 'c1', fullName: 'Chị Lan', status: 'CLAIMED', pets: [] }),
      } },
      route: { path: '/records', others: ['/records/:id', '/records/:id/edit'] },
    })
    const pencils = wrapper.findAll('tbody tr').map((row) => row.find('[aria-label="Sửa"]').exists())
    expect(pencils).toEqual([false, true, false])
  })

  it.each([
    ['p2', true],
    ['p1', false],
  ])('the record screen of a record of %s offers editing: %s', async (providerId, editable) => {
    const { wrapper } = await mountScreen(RecordDetailScreen, {
      api: {
        provider: { getProviderMedicalRecordById: async () => record('r', providerId) },
        appointment: { getAppointments: async () => ({ items: [] }) },
      },
      route: { path: '/records/r', pattern: '/records/:id', others: ['/records', '/records/:id/edit'] },
    })
    expect(wrapper.text().includes('Sửa bệnh án')).toBe(editable)
    expect(wrapper.text().includes('Bệnh án của phòng khám khác')).toBe(!editable)
  })
})

describe('RecordDetailScreen', () => {
  it('shows the bookings of a record as failed, never as none, and retries them', async () => {
    const getAppointments = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue({ items: [] })
    const { wrapper } = await mountScreen(RecordDetailScreen, {
      api: {
        provider: { getProviderMedicalRecordById: async () => record('r', 'p2') },
        appointment: { getAppointments },
      },
      route: { path: '/records/r', pattern: '/records/:id', others: ['/records'] },
    })
    const block = () => wrapper.get('[data-testid="record-appointments"]')
    expect(block().text()).toContain('Thử lại')
    expect(block().text()).not.toContain('Chưa có lịch hẹn nào gắn với hồ sơ này.')
    expect(getAppointments).toHaveBeenCalledWith({ medicalRecordId: 'r', size: 50 })
    await block().get('button').trigger('click')
    await flushPromises()
    expect(block().text()).toContain('Chưa có lịch hẹn nào gắn với hồ sơ này.')
  })
})
