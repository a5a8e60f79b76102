import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import type { ReminderSendLog } from '@/core/api/types'
import { useLoad } from '@/core/loading/useLoad'
import SendHistoryPopup from './SendHistoryPopup.vue'

let wrapper: VueWrapper | undefined

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const line = (fields: Partial<ReminderSendLog>): ReminderSendLog => ({
  id: String(Math.random()), channel: 'PUSH', status: 'SENT', statusLabel: 'Đã gửi', sentAt: '2026-12-14T02:00:00Z', ...fields,
})

describe('SendHistoryPopup', () => {
  it('tells the service’s own sends from those of staff, line by line in the order received', async () => {
    const logs = [
      line({ source: 'AUTO', sourceLabel: 'Tự động (7 ngày trước hạn)' }),
      line({ source: 'AUTO', channel: 'EMAIL', status: 'PENDING', statusLabel: 'Đang gửi', sourceLabel: 'Tự động (7 ngày trước hạn)' }),
      line({ source: 'MANUAL', channel: 'SMS', status: 'FAILED', statusLabel: 'Gửi thất bại', sourceLabel: 'Nhân viên gửi thủ công' }),
      line({ source: null, sourceLabel: 'Nhập từ hệ thống cũ' }),
    ]
    const history = useLoad(async () => logs)
    await history.reload()
    wrapper = mount(SendHistoryPopup, { props: { modelValue: true, history }, attachTo: document.body })
    await flushPromises()
    const shown = [...document.body.querySelectorAll<HTMLElement>('[data-testid="send-log"]')]
    expect(shown.map((li) => [li.dataset.source, li.querySelector('[data-testid="send-source"]')?.textContent?.trim() ?? null])).toEqual([
      ['AUTO', 'Tự động'],
      ['AUTO', 'Tự động'],
      ['MANUAL', 'Thủ công'],
      ['', null],
    ])
    expect(shown[1]!.textContent).toContain('Đang gửi')
    expect(shown[2]!.textContent).toContain('Nhân viên gửi thủ công')
  })
})
