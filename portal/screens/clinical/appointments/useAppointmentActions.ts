import { computed, reactive, ref } from 'vue'
import { useRouter } from 'vue-router'
import { useApi } from '@/core/api'
import type { Appointment } from '@/core/api/types'
import { useAction } from '@/core/loading/useAction'
import { ConfirmService } from '@/core/services/confirm'
import { petCalled } from '@/core/appointments/appointmentFormat'

const updateFailed = 'Có lỗi xảy ra khi cập nhật lịch hẹn'

export type ReasonKind = 'decline' | 'cancel'

/**
 * The status changes staff make from the list, the calendar and one booking's screen. Each success
 * reloads what is shown; a failure leaves it as it was and says why.
 */
export function useAppointmentActions(reload: () => void) {
  const api = useApi()
  const router = useRouter()
  const byBooking = (appointment: Appointment) => appointment.id

  function openRecordEditor(appointment: Appointment) {
    void router.push({
      path: '/records/new',
      query: { customerId: appointment.customer?.id ?? '', petId: appointment.pet?.id ?? '', appointmentId: appointment.id },
    })
  }

  const confirming = useAction(
    (appointment: Appointment) => api.appointment.confirmAppointment(appointment.id, appointment.confirmedAt || appointment.requestedAt),
    { success: (_, appointment) => `Đã xác nhận lịch hẹn cho bé ${petCalled(appointment)}`, failure: updateFailed, done: reload, key: byBooking },
  )

  function confirm(appointment: Appointment) {
    ConfirmService.confirmAction({
      title: 'Xác nhận lịch hẹn',
      message: `Bạn có chắc muốn xác nhận lịch hẹn cho bé ${petCalled(appointment)}?`,
      confirmText: 'Xác nhận',
      variant: 'primary',
    }, () => confirming.run(appointment))
  }

  // Whether the record editor opens after completing is the second argument.
  const completing = useAction((appointment: Appointment, _andRecord: boolean) => api.appointment.completeAppointment(appointment.id), {
    success: (_, appointment) => `Đã hoàn thành lịch hẹn cho bé ${petCalled(appointment)}`,
    failure: updateFailed,
    done: (_, appointment, andRecord) => (andRecord ? openRecordEditor(appointment) : reload()),
  })
  const withRecord = ref(false)
  const completion = reactive({
    open: false,
    appointment: null as Appointment | null,
    busy: computed((): '' | 'only' | 'record' => (completing.busy.value ? (withRecord.value ? 'record' : 'only') : '')),
  })

  function chooseCompletion(appointment: Appointment) {
    Object.assign(completion, { open: true, appointment })
  }

  /** Closes the choice whatever the answer: the toast tells how it went. */
  async function complete(andRecord: boolean) {
    const appointment = completion.appointment
    if (!appointment || completing.busy.value) return
    withRecord.value = andRecord
    await completing.run(appointment, andRecord)
    completion.open = false
  }

  const sendingReason = useAction(
    (kind: ReasonKind, appointment: Appointment, reason: string) => (kind === 'decline'
      ? api.appointment.declineAppointment(appointment.id, reason.trim())
      : api.appointment.cancelAppointment(appointment.id, reason.trim())),
    {
      success: (_, kind, appointment) => (kind === 'decline'
        ? `Đã từ chối lịch hẹn của bé ${petCalled(appointment)}`
        : `Đã huỷ lịch hẹn của bé ${petCalled(appointment)}`),
      failure: 'Có lỗi xảy ra, vui lòng thử lại',
      done: () => {
        reasonPopup.open = false
        reload()
      },
    },
  )
  const reasonPopup = reactive({
    open: false,
    kind: 'decline' as ReasonKind,
    appointment: null as Appointment | null,
    busy: computed(() => sendingReason.busy.value),
  })

  function askReason(kind: ReasonKind, appointment: Appointment) {
    Object.assign(reasonPopup, { open: true, kind, appointment })
  }

  /** Keeps the popup and its text open on failure, so the reason is not typed twice. */
  function sendReason(reason: string) {
    if (reasonPopup.appointment) void sendingReason.run(reasonPopup.kind, reasonPopup.appointment, reason)
  }

  const markingNoShow = useAction((appointment: Appointment) => api.appointment.markNoShow(appointment.id), {
    success: 'Đã ghi nhận khách không đến', failure: 'Có lỗi xảy ra', done: reload, key: byBooking,
  })

  function markNoShow(appointment: Appointment) {
    ConfirmService.confirmAction({
      title: 'Đánh dấu khách không đến',
      message: `Xác nhận khách của bé ${petCalled(appointment)} không đến khám? Việc này được ghi vào lịch sử no-show của khách.`,
      confirmText: 'Không đến',
      cancelText: 'Đóng',
      variant: 'danger',
    }, () => markingNoShow.run(appointment))
  }

  function completeFromCalendar(appointment: Appointment) {
    ConfirmService.confirmAction({
      title: 'Hoàn thành lịch khám',
      message: `Bạn có chắc muốn đánh dấu hoàn thành lịch khám cho bé ${petCalled(appointment)}?`,
      confirmText: 'Hoàn thành',
      variant: 'primary',
    }, () => completing.run(appointment, false))
  }

  const cancelling = useAction((appointment: Appointment) => api.appointment.cancelAppointment(appointment.id, 'Staff cancelled via portal'), {
    success: (_, appointment) => `Đã huỷ lịch hẹn cho bé ${petCalled(appointment)}`,
    failure: 'Có lỗi xảy ra khi huỷ lịch hẹn',
    done: reload,
    key: byBooking,
  })

  function cancelFromCalendar(appointment: Appointment) {
    ConfirmService.confirmAction({
      title: 'Huỷ lịch hẹn',
      message: `Bạn có chắc muốn huỷ lịch hẹn của bé ${petCalled(appointment)}? Hành động này không thể hoàn tác.`,
      confirmText: 'Huỷ lịch hẹn',
      cancelText: 'Đóng',
      variant: 'danger',
    }, () => cancelling.run(appointment))
  }

  return {
    completion, reasonPopup, openRecordEditor, confirm, chooseCompletion, complete, askReason, sendReason, markNoShow,
    completeFromCalendar, cancelFromCalendar,
  }
}
