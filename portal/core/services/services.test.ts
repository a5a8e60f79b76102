import { afterEach, describe, expect, it, vi } from 'vitest'
import { ConfirmService } from './confirm'
import { ImageViewerService } from './imageViewer'
import { PushToastService, pushToastIcon } from './pushToast'
import { SnackbarService } from './snackbar'

afterEach(() => {
  vi.useRealTimers()
  ImageViewerService.close()
  ConfirmService.cancel()
})

describe('image viewer', () => {
  const three = ['a.jpg', 'b.jpg', 'c.jpg']

  it('limits the start index, wraps around and ignores an index outside the list', () => {
    ImageViewerService.openImageViewer(three, 7)
    expect(ImageViewerService.state.index).toBe(2)
    ImageViewerService.next()
    expect(ImageViewerService.state.index).toBe(0)
    ImageViewerService.prev()
    expect(ImageViewerService.state.index).toBe(2)
    ImageViewerService.goTo(3)
    expect(ImageViewerService.state.index).toBe(2)
  })

  it('stays closed for no images and does not move with one', () => {
    ImageViewerService.openImageViewer([])
    expect(ImageViewerService.state.open).toBe(false)
    ImageViewerService.openImageViewer(['only.jpg'])
    ImageViewerService.toggleZoom()
    ImageViewerService.next()
    expect([ImageViewerService.state.index, ImageViewerService.state.zoomed]).toEqual([0, true])
  })
})

describe('confirmation', () => {
  it('keeps only the second of two requests and runs only its action', async () => {
    const first = vi.fn()
    const second = vi.fn()
    ConfirmService.confirmAction({ title: 'A', message: 'a' }, first)
    ConfirmService.confirmAction({ title: 'B', message: 'b', variant: 'danger' }, second)
    expect(ConfirmService.state).toMatchObject({ title: 'B', variant: 'danger', confirmText: 'Xác nhận', cancelText: 'Huỷ' })
    await ConfirmService.confirm()
    expect([first.mock.calls.length, second.mock.calls.length, ConfirmService.state.open]).toEqual([0, 1, false])
  })

  it('closes after a failing action and forgets a cancelled one', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    ConfirmService.confirmAction({ title: 'A', message: 'a' }, () => Promise.reject(new Error('x')))
    await ConfirmService.confirm()
    expect(ConfirmService.state).toMatchObject({ open: false, busy: false })
    const action = vi.fn()
    ConfirmService.confirmAction({ title: 'B', message: 'b' }, action)
    ConfirmService.cancel()
    await ConfirmService.confirm()
    expect(action).not.toHaveBeenCalled()
    errors.mockRestore()
  })
})

describe('snackbar', () => {
  it('removes a message after its duration, 3000 ms by default, or at once on close', () => {
    vi.useFakeTimers()
    SnackbarService.success('Đã lưu')
    const long = SnackbarService.error('Lỗi', 10_000)
    vi.advanceTimersByTime(3000)
    expect(SnackbarService.messages.map((m) => [m.message, m.type])).toEqual([['Lỗi', 'error']])
    SnackbarService.remove(long)
    expect(SnackbarService.messages).toHaveLength(0)
  })
})

describe('push toasts', () => {
  it('pick their icon by the type of their message', () => {
    const cases: [Record<string, unknown> | undefined, string][] = [
      [{ type: 'APPOINTMENT_NEW' }, 'calendar-check'],
      [{ type: 'APPOINTMENT_CANCELLED' }, 'calendar-check'],
      [{ type: 'APPOINTMENT' }, 'calendar-check'],
      [{ type: 'REMINDER' }, 'bell'],
      [{ type: 'CHAT' }, 'comment'],
      [{ type: 'MEDICAL_RECORD' }, 'notes-medical'],
      [{ type: 'toString' }, 'circle-info'],
      [{ type: 7 }, 'circle-info'],
      [undefined, 'circle-info'],
    ]
    for (const [data, icon] of cases) expect(pushToastIcon(data), JSON.stringify(data)).toBe(icon)
  })

  it('leave after their duration, or stay until closed when it is 0 or less', () => {
    vi.useFakeTimers()
    const passing = PushToastService.show('Lịch hẹn mới', 'Bé Na, 9:00')
    const kept = PushToastService.show('Tin nhắn', 'Chào bác sĩ', { type: 'CHAT' }, 0)
    vi.advanceTimersByTime(8000)
    expect(PushToastService.toasts.map((t) => t.id)).toEqual([kept])
    expect(passing).not.toBe(kept)
    PushToastService.dismiss(kept)
    expect(PushToastService.toasts).toEqual([])
  })
})
