import { computed, ref, watch } from 'vue'
import { useApi } from '@/core/api'
import type { DateRange } from '@/controls/calendar'
import { appointmentTime } from '@/core/appointments/appointmentFormat'
import { useLoad } from '@/core/loading/useLoad'
import { usePagedList } from '@/core/loading/usePagedList'
import { persistFilters } from '@/core/services/persistFilters'
import { SnackbarService } from '@/core/services/snackbar'
import { calendarQuery, defaultDateRange, listQuery, type CalendarMode } from './appointmentRange'

export const statusOptions = [
  { label: 'Tất cả', value: '' },
  { label: 'Chờ xác nhận', value: 'PENDING' },
  { label: 'Đã xác nhận', value: 'CONFIRMED' },
  { label: 'Hoàn thành', value: 'COMPLETED' },
  { label: 'Đã huỷ', value: 'CANCELLED' },
  { label: 'Bị từ chối', value: 'DECLINED' },
]

/**
 * The appointments screen's data: the remembered filters, the list or calendar answer, the
 * filtered customer with their pets, and the clinic's services and hours for the popups and the calendar.
 */
export function useAppointmentList() {
  const api = useApi()

  const paging = usePagedList({
    reload: () => { if (view.value === 'list') reload(false) },
  })
  const filterStatus = ref('')
  const filterCustomerId = ref('')
  const filterPetId = ref('')
  const filterDateRange = ref<DateRange>(defaultDateRange())
  persistFilters('appointments', {
    currentPage: paging.page, pageSize: paging.pageSize, filterStatus, filterCustomerId, filterPetId, filterDateRange,
  })

  const view = ref<'list' | 'calendar'>('list')
  const mode = ref<CalendarMode>('day')
  const calendarDate = ref(new Date())

  const filteredQuery = (at: { page: number; pageSize: number }) => listQuery({
    range: filterDateRange.value,
    status: filterStatus.value,
    customerId: filterCustomerId.value,
    petId: filterPetId.value,
    ...at,
  })
  // The export takes the list's filters; it drops the page itself.
  const exportFilters = computed(() => filteredQuery({ page: 1, pageSize: 1 }))
  const list = useLoad(() => api.appointment.getAppointments(view.value === 'list'
    ? filteredQuery({ page: paging.page.value, pageSize: paging.pageSize.value })
    : calendarQuery(mode.value, calendarDate.value)))

  /** Newest first by visit time, within the page received. */
  const rows = computed(() => [...(list.data.value?.items ?? [])]
    .sort((a, b) => appointmentTime(b).getTime() - appointmentTime(a).getTime()))
  const total = computed(() => list.data.value?.totalElements ?? 0)

  // Opening, switching view and every refresh replace the body; filters and paging only mark the table.
  const wholeBodyLoad = ref(true)
  function reload(wholeBody = true) {
    wholeBodyLoad.value = wholeBody
    void list.reload()
  }
  const bodyBusy = computed(() => list.loading.value && wholeBodyLoad.value)
  watch(list.error, (error) => { if (error) SnackbarService.error('Không thể tải danh sách lịch hẹn') })

  // Without the catalogue the popups offer no services; without the profile the calendar shows the whole day.
  const services = useLoad(() => api.provider.getProviderServices())
  const profile = useLoad(() => api.provider.getProviderProfile())

  /** The filtered customer with their pets: the picker's label for a remembered filter and the pet choices. */
  const filterCustomer = useLoad(
    () => (filterCustomerId.value ? api.provider.getProviderCustomerById(filterCustomerId.value) : Promise.resolve(null)),
    { key: filterCustomerId },
  )
  const pets = computed(() => filterCustomer.data.value?.pets ?? [])
  const petsLoading = computed(() => filterCustomer.loading.value)
  const petOptions = computed(() => [{ label: 'Tất cả thú cưng', value: '' }, ...pets.value.map((p) => ({ label: p.name, value: p.id }))])
  const petPlaceholder = computed(() => {
    if (petsLoading.value) return 'Đang tải...'
    if (filterCustomer.error.value) return 'Không thể tải thú cưng của khách hàng'
    return filterCustomerId.value ? 'Tất cả thú cưng' : 'Chọn khách hàng trước'
  })

  function chooseCustomer(id: string | null) {
    filterCustomer.data.value = undefined
    filterCustomerId.value = id ?? ''
    filterPetId.value = ''
    paging.filterChanged()
  }

  /**
   * A link asking for one status (the overview's pending bookings) shows every booking in it,
   * whenever it falls, instead of the week the filters last held.
   */
  function showOnlyStatus(status: unknown): boolean {
    if (typeof status !== 'string' || status === '' || !statusOptions.some((o) => o.value === status)) return false
    filterStatus.value = status
    filterCustomerId.value = ''
    filterPetId.value = ''
    filterDateRange.value = [null, null]
    paging.page.value = 1
    return true
  }

  function start() {
    void services.reload()
    void profile.reload()
    return list.reload()
  }

  return {
    paging, filterStatus, filterCustomerId, filterPetId, filterDateRange, view, mode, calendarDate, list, rows, total,
    reload, bodyBusy, services, profile, filterCustomer, petsLoading, petOptions, petPlaceholder, chooseCustomer,
    showOnlyStatus, start, exportFilters,
  }
}
