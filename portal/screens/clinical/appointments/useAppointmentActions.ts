import { reactive } from 'vue'
import { useRouter } from 'vue-router'
import { failureText, useApi } from '@/core/api'
import type { Appointment } from '@/core/api/types'
import { ConfirmService } from '@/core/services/confirm'
import { SnackbarService } from '@/core/services/snackbar'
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
  const completion = reactive({ open: false, busy: '' as '' | 'only' | 'record', appointment: null as Appointment | null })
  const reasonPopup = reactive({ open: false, busy: false, kind: 'decline' as ReasonKind, appointment: null as Appointment | null })

  function openRecordEditor(appointment: Appointment) {
    void router.push({
      path: '/records/new',
      query: { customerId: appointment.customer?.id ?? '', petId: appointment.pet?.id ?? '', appointmentId: appointment.id },
    })
  }

  function confirm(appointment: Appointment) {
    const pet = petCalled(appointment)
    ConfirmService.confirmAction({
      title: 'Xác nhận lịch hẹn',
      message: `Bạn có chắc muốn xác nhận lịch hẹn cho bé ${pet}?`,
      confirmText: 'Xác nhận',
      variant: 'primary',
    }, async () => {
      try {
        await api.appointment.confirmAppointment(appointment.id, appointment.confirmedAt || appointment.requestedAt)
        SnackbarService.success(`Đã xác nhận lịch hẹn cho bé ${pet}`)
        reload()
      } catch (error) {
        SnackbarService.error(failureText(error, updateFailed))
      }
    })
  }

  function chooseCompletion(appointment: Appointment) {
    Object.assign(completion, { open: true, busy: '', appointment })
  }

  /** Closes the choice whatever the answer: the toast tells how it went. */
  async function complete(withRecord: boolean) {
    const appointment = completion.appointment
    if (!appointment || completion.busy) return
    completion.busy = withRecord ? 'record' : 'only'
    try {
      await api.appointment.completeAppointment(appointment.id)
      SnackbarService.success(`Đã hoàn thành lịch hẹn cho bé ${petCalled(appointment)}`)
      if (withRecord) openRecordEditor(appointment)
      else reload()
    } catch (error) {
      SnackbarService.error(failureText(error, updateFailed))
    } finally {
      Object.assign(completion, { open: false, busy: '' })
    }
  }

  function askReason(kind: ReasonKind, appointment: Appointment) {
    Object.assign(reasonPopup, { open: true, busy: false, kind, appointment })
  }

  /** Keeps the popup and its text open on failure, so the reason is not typed twice. */
  async function sendReason(reason: string) {
    const appointment = reasonPopup.appointment
    if (!appointment || reasonPopup.busy) return
    reasonPopup.busy = true
    const pet = petCalled(appointment)
    try {
      if (reasonPopup.kind === 'decline') {
        await api.appointment.declineAppointment(appointment.id, reason.trim())
        SnackbarService.success(`Đã từ chối lịch hẹn của bé ${pet}`)
      } else {
        await api.appointment.cancelAppointment(appointment.id, reason.trim())
        SnackbarService.success(`Đã huỷ lịch hẹn của bé ${pet}`)
      }
      reasonPopup.open = false
      reload()
    } catch (error) {
      SnackbarService.error(failureText(error, 'Có lỗi xảy ra, vui lòng thử lại'))
    } finally {
      reasonPopup.busy = false
    }
  }

  function markNoShow(appointment: Appointment) {
    ConfirmService.confirmAction({
      title: 'Đánh dấu khách không đến',
      message: `Xác nhận khách của bé ${petCalled(appointment)} không đến khám? Việc này được ghi vào lịch sử no-show của khách.`,
      confirmText: 'Không đến',
      cancelText: 'Đóng',
      variant: 'danger',
    }, async () => {
      try {
        await api.appointment.markNoShow(appointment.id)
        SnackbarService.success('Đã ghi nhận khách không đến')
        reload()
      } catch (error) {
        SnackbarService.error(failureText(error, 'Có lỗi xảy ra'))
      }
    })
  }

  function completeFromCalendar(appointment: Appointment) {
    const pet = petCalled(appointment)
    ConfirmService.confirmAction({
      title: 'Hoàn thành lịch khám',
      message: `Bạn có chắc muốn đánh dấu hoàn thành lịch khám cho bé ${pet}?`,
      confirmText: 'Hoàn thành',
      variant: 'primary',
    }, async () => {
      try {
        await api.appointment.completeAppointment(appointment.id)
        SnackbarService.success(`Đã hoàn thành lịch hẹn cho bé ${pet}`)
        reload()
      } catch (error) {
        SnackbarService.error(failureText(error, updateFailed))
      }
    })
  }

  function cancelFromCalendar(appointment: Appointment) {
    const pet = petCalled(appointment)
    ConfirmService.confirmAction({
      title: 'Huỷ lịch hẹn',
      message: `Bạn có chắc muốn huỷ lịch hẹn của bé ${pet}? Hành động này không thể hoàn tác.`,
      confirmText: 'Huỷ lịch hẹn',
      cancelText: 'Đóng',
      variant: 'danger',
    }, async () => {
      try {
        await api.appointment.cancelAppointment(appointment.id, 'Staff cancelled via portal')
        SnackbarService.success(`Đã huỷ lịch hẹn cho bé ${pet}`)
        reload()
      } catch (error) {
        SnackbarService.error(failureText(error, 'Có lỗi xảy ra khi huỷ lịch hẹn'))
      }
    })
  }

  return {
    completion, reasonPopup, openRecordEditor, confirm, chooseCompletion, complete, askReason, sendReason, markNoShow,
    completeFromCalendar, cancelFromCalendar,
  }
}
