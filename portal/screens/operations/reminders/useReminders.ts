import { computed, ref, watch, type Ref } from 'vue'
import { useApi } from '@/core/api'
import type { Reminder, ReminderSendLog } from '@/core/api/types'
import { useAction } from '@/core/loading/useAction'
import { useLoad } from '@/core/loading/useLoad'
import { usePagedList } from '@/core/loading/usePagedList'
import { persistFilters } from '@/core/services/persistFilters'
import { SnackbarService } from '@/core/services/snackbar'
import type { DateRange } from '@/controls/calendar'
import { DEFAULT_COOLDOWN_HOURS, dueDateToSend, reminderQuery, SEARCH_DELAY_MS, type ReminderForm } from './reminderRules'

/**
 * The reminders screen's data: the filtered page of reminders, the summary figures, the
 * suggestions, one reminder's send history (read when asked for) and what staff do to a reminder.
 */
export function useReminders() {
  const api = useApi()

  const paging = usePagedList({ reload: () => list.reload(), searchDelayMs: SEARCH_DELAY_MS })
  const { page, pageSize } = paging
  const typeFilter = ref('')
  const statusFilter = ref('')
  const dateRange = ref<DateRange>([null, null])
  const searchQuery = ref('')
  persistFilters('reminders', { page, pageSize, typeFilter, statusFilter, dateRange, searchQuery })

  const query = (at: { page: number; pageSize: number }) => reminderQuery({
    ...at, typeFilter: typeFilter.value, statusFilter: statusFilter.value, dateRange: dateRange.value, searchQuery: searchQuery.value,
  })
  const list = useLoad(() => api.reminder.getReminders(query({ page: page.value, pageSize: pageSize.value })))
  // The export takes the list's filters; it drops the page itself.
  const exportFilters = computed(() => query({ page: 1, pageSize: 1 }))
  const summary = useLoad(() => api.reminder.getSummary())
  const suggestions = useLoad(() => api.reminder.getSuggestions())
  watch(list.error, (error) => { if (error) SnackbarService.error('Không thể tải danh sách nhắc lịch') })

  const rows = computed(() => list.data.value?.items ?? [])
  const total = computed(() => list.data.value?.totalElements ?? rows.value.length)
  const cooldownHours = computed(() => summary.data.value?.resendCooldownHours ?? DEFAULT_COOLDOWN_HOURS)

  // A chosen filter shows its rows from the first page; typing waits for a pause first.
  function filterBy<T>(filter: Ref<T>) {
    return (value: T) => {
      filter.value = value
      paging.filterChanged()
    }
  }
  const filters = {
    search(value: string) {
      searchQuery.value = value
      paging.searchTyped()
    },
    type: filterBy(typeFilter),
    status: filterBy(statusFilter),
    range: filterBy(dateRange),
  }

  function replaceRow(updated: Reminder) {
    const answer = list.data.value
    if (!answer) return
    list.data.value = { ...answer, items: (answer.items ?? []).map((row) => (row.id === updated.id ? updated : row)) }
  }

  let historyOf = ''
  const history = useLoad(async (): Promise<ReminderSendLog[]> => (await api.reminder.getReminderById(historyOf)).sendLogs ?? [])
  watch(history.error, (error) => { if (error) SnackbarService.error('Không thể tải lịch sử gửi nhắc') })

  /** The history of another reminder never shows under this one, not even while this one loads. */
  function showHistory(reminder: Reminder) {
    historyOf = reminder.id
    history.data.value = undefined
    void history.reload()
  }

  const create = useAction((form: ReminderForm) => {
    const note = form.note.trim()
    return api.reminder.createReminder({
      petId: form.petId, type: form.type, title: form.title.trim(), dueDate: dueDateToSend(form.dueDate!),
      channels: form.channels, ...(note ? { note } : {}),
    })
  }, {
    success: 'Đã tạo nhắc lịch thành công',
    failure: 'Tạo nhắc lịch thất bại',
    done: () => void Promise.all([list.reload(), summary.reload(), suggestions.reload()]),
  })

  const update = useAction((reminder: Reminder, form: ReminderForm) => api.reminder.updateReminder(reminder.id, {
    title: form.title.trim(), dueDate: dueDateToSend(form.dueDate!), note: form.note.trim(),
  }), {
    success: 'Đã lưu thay đổi nhắc lịch',
    failure: 'Lưu thay đổi thất bại',
    done: (updated) => {
      replaceRow(updated)
      void summary.reload()
    },
  })

  const send = useAction((reminder: Reminder) => api.reminder.sendNotification(reminder.id), {
    key: (reminder) => reminder.id,
    success: (_, reminder) => `Đã gửi nhắc lịch cho chủ nuôi của bé ${reminder.pet?.name ?? ''}`,
    failure: 'Gửi nhắc lịch thất bại',
    done: replaceRow,
  })

  const cancel = useAction((reminder: Reminder) => api.reminder.cancelReminder(reminder.id), {
    success: 'Đã huỷ nhắc lịch',
    failure: 'Huỷ nhắc lịch thất bại',
    done: () => void Promise.all([list.reload(), summary.reload()]),
  })

  void list.reload()
  void summary.reload()
  void suggestions.reload()

  return {
    list, summary, suggestions, history, rows, total, cooldownHours, page, pageSize, paging, filters,
    typeFilter, statusFilter, dateRange, searchQuery, exportFilters, showHistory, create, update, send, cancel,
  }
}
