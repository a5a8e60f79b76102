import { computed, reactive, watch } from 'vue'
import { useApi } from '@/core/api'
import type { Page, Pet } from '@/core/api/types'
import { useLoad } from '@/core/loading/useLoad'
import { usePagedList } from '@/core/loading/usePagedList'

function historyTable<T>(pet: () => Pet, fetch: (petId: string, query: { page: number; size: number }) => Promise<Page<T>>) {
  const { page, pageSize: size, showPage, showPageSize, filterChanged } = usePagedList({ reload: () => load.reload() })
  const load = useLoad(() => fetch(pet().id, { page: page.value - 1, size: size.value }))
  const rows = computed(() => load.data.value?.items ?? [])
  const total = computed(() => {
    const answer = load.data.value?.totalElements
    return typeof answer === 'number' ? answer : rows.value.length
  })
  return reactive({
    page, size, rows, total, loading: load.loading, error: load.error, reload: load.reload,
    /** Another pet: its first page, and never the previous pet's rows while it loads. */
    restart() {
      load.data.value = undefined
      filterChanged()
    },
    setPage: showPage,
    setSize: showPageSize,
  })
}

/** The selected pet's medical-record and service histories, each a paged table of its own. */
export function usePetHistory(pet: () => Pet) {
  const api = useApi()
  const records = historyTable(pet, (id, q) => api.provider.getPetMedicalRecordHistory(id, q))
  const visits = historyTable(pet, (id, q) => api.provider.getPetServiceHistory(id, q))

  // A reloaded customer hands over new pet objects, so the histories load again as well.
  watch(pet, () => {
    records.restart()
    visits.restart()
  }, { immediate: true })

  return { records, visits }
}
