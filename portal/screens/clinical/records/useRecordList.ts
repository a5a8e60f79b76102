import { computed, ref, watch } from 'vue'
import { useApi } from '@/core/api'
import type { MedicalRecord, Page } from '@/core/api/types'
import type { DateRange } from '@/controls/calendar'
import { useLoad } from '@/core/loading/useLoad'
import { usePagedList } from '@/core/loading/usePagedList'
import { persistFilters } from '@/core/services/persistFilters'
import { SnackbarService } from '@/core/services/snackbar'
import { useSessionStore } from '@/core/session'
import { editableRecord, lastThirtyDays, recordListQuery } from './recordFormat'

const nothing: Page<MedicalRecord> = { items: [], totalElements: 0 }

/** The records list: its remembered filters, the page of records and the chosen customer with their pets. */
export function useRecordList() {
  const api = useApi()
  const session = useSessionStore()

  const paging = usePagedList({ reload: () => list.reload() })
  const filterDateRange = ref<DateRange>(lastThirtyDays())
  const filterCustomerId = ref('')
  const filterPetId = ref('')
  persistFilters('records', { currentPage: paging.page, pageSize: paging.pageSize, filterDateRange, filterCustomerId, filterPetId })

  const query = computed(() =>
    recordListQuery(filterDateRange.value, filterCustomerId.value, filterPetId.value, paging.page.value, paging.pageSize.value))
  const list = useLoad(() => {
    const q = query.value
    return q ? api.provider.getProviderMedicalRecords(q) : Promise.resolve(nothing)
  })
  // The filtered customer, with its pets: the picker's label for a remembered filter and the pet choices.
  const customer = useLoad(
    () => (filterCustomerId.value ? api.provider.getProviderCustomerById(filterCustomerId.value) : Promise.resolve(null)),
    { key: filterCustomerId },
  )

  watch(list.error, (error) => { if (error) SnackbarService.error('Không thể tải danh sách bệnh án') })

  function chooseCustomer(value: string) {
    filterCustomerId.value = value ?? ''
    filterPetId.value = ''
    paging.filterChanged()
  }

  function choosePet(value: string) {
    filterPetId.value = value ?? ''
    paging.filterChanged()
  }

  function chooseRange(range: DateRange) {
    filterDateRange.value = range
    paging.filterChanged()
  }

  const editable = (record: MedicalRecord) => editableRecord(record.providerId, session.currentProviderId)

  if (query.value) void list.reload()

  return { paging, filterDateRange, filterCustomerId, filterPetId, query, list, customer, chooseCustomer, choosePet, chooseRange, editable }
}
