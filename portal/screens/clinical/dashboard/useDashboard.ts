import { computed, ref, watch, type Ref } from 'vue'
import { useApi } from '@/core/api'
import { useClinicActivity } from '@/core/frame/clinicActivity'
import { useLoad, type Load } from '@/core/loading/useLoad'
import { SnackbarService } from '@/core/services/snackbar'
import { actionItems, lastDaysQuery, pendingQuery, petsToWatch, sevenDaysQuery, todayQuery, todayRows, unreadMessages } from './dashboard'

/**
 * A card fed by several sources: ready once all have answered, failed while one has failed, and
 * its retry asks again only the sources without an answer.
 */
function together<R>(sources: Load<unknown>[], combine: () => R): Load<R> {
  return {
    data: computed(() => (sources.every((s) => s.data.value !== undefined) ? combine() : undefined)) as Ref<R | undefined>,
    loading: computed(() => sources.some((s) => s.loading.value)),
    error: computed(() => sources.find((s) => s.error.value)?.error.value ?? null) as Load<R>['error'],
    reload: async () => {
      await Promise.all(sources.filter((s) => s.error.value || s.data.value === undefined).map((s) => s.reload()))
    },
  }
}

/**
 * The dashboard's sources. Each loads, fails and retries on its own, so one slow or failed source
 * never blanks the screen — and a failed one is shown failed, never as a zero or an empty card.
 */
export function useDashboard() {
  const api = useApi()

  const today = useLoad(() => api.appointment.getAppointments(todayQuery()))
  const pending = useLoad(() => api.appointment.getAppointments(pendingQuery))
  const week = useLoad(() => api.appointment.getAppointments(sevenDaysQuery()))
  // Ranked by the service over the same appointments as the seven-day request.
  const weekRanking = useLoad(() => api.appointment.getTopServices(sevenDaysQuery()))
  const summary = useLoad(() => api.reminder.getSummary())
  const conversations = useLoad(() => api.chat.getConversations())
  const customers = useLoad(() => api.provider.getProviderCustomers({ size: 100 }))
  for (const source of [today, pending, week, weekRanking, summary, conversations, customers]) void source.reload()
  // The unread figure follows what the frame hears of the clinic's conversations.
  watch(() => useClinicActivity().chatChanges, () => void conversations.reload())

  const overviewFailed = computed(() => !!(today.error.value || pending.error.value || week.error.value))
  watch(overviewFailed, (failed) => { if (failed) SnackbarService.error('Không thể tải dữ liệu tổng quan') })

  const rows = computed(() => todayRows(today.data.value?.items ?? []))
  const todayList = together([today], () => rows.value)
  const actions = together([today, pending, summary], () =>
    actionItems(pending.data.value?.totalElements ?? 0, rows.value, summary.data.value?.overdue ?? 0))
  const notices = together([summary, conversations], () => ({
    dueSoon: summary.data.value?.dueSoon ?? 0,
    unread: unreadMessages(conversations.data.value ?? []),
  }))
  const watched = together([customers], () => petsToWatch(customers.data.value?.items ?? []))

  const figures = {
    today: together([today], () => today.data.value?.totalElements ?? 0),
    pending: together([pending], () => pending.data.value?.totalElements ?? 0),
    red: together([today], () => rows.value.filter((r) => r.red).length),
    overdue: together([summary], () => ({ count: summary.data.value?.overdue ?? 0, delta: summary.data.value?.overdueDeltaPercent ?? 0 })),
  }

  // The seven-day ranking comes with the screen; another range is asked for when chosen.
  const rangeDays = ref(7)
  let rangeQuery = lastDaysQuery(7, 200)
  const otherRange = useLoad(() => api.appointment.getTopServices(rangeQuery))
  const ranking = computed(() => (rangeDays.value === 7 ? weekRanking : otherRange))

  function chooseRange(days: number, size: number) {
    if (days === rangeDays.value) return
    rangeDays.value = days
    if (days === 7) return
    rangeQuery = lastDaysQuery(days, size)
    otherRange.data.value = undefined
    void otherRange.reload()
  }

  return { week, todayList, actions, notices, watched, figures, ranking, rangeDays, chooseRange }
}
