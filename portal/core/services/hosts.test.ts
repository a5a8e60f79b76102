import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import AppImageViewer from './AppImageViewer.vue'
import AppSnackbar from './AppSnackbar.vue'
import { ImageViewerService } from './imageViewer'
import { SnackbarService } from './snackbar'

afterEach(() => {
  ImageViewerService.close()
  for (const m of [...SnackbarService.messages]) SnackbarService.remove(m.id)
})

describe('global hosts', () => {
  it('the viewer shows the position, follows the keys and locks the page scroll while open', async () => {
    const wrapper = mount(AppImageViewer)
    ImageViewerService.openImageViewer(['a.jpg', 'b.jpg', 'c.jpg'], 1)
    await nextTick()
    expect(wrapper.text()).toContain('2 / 3')
    expect(wrapper.findAll('img[src="b.jpg"]')).toHaveLength(2)
    expect(document.body.style.overflow).toBe('hidden')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft' }))
    await nextTick()
    expect(wrapper.text()).toContain('1 / 3')
    await wrapper.get('[aria-label="Ảnh 3"]').trigger('click')
    expect(wrapper.text()).toContain('3 / 3')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await nextTick()
    expect(wrapper.find('[role="dialog"]').exists()).toBe(false)
    expect(document.body.style.overflow).toBe('')
    wrapper.unmount()
  })

  it('the snackbar shows one icon per type and closes a message at once', async () => {
    const wrapper = mount(AppSnackbar)
    SnackbarService.success('a')
    SnackbarService.error('b')
    SnackbarService.warning('c')
    SnackbarService.info('d')
    await nextTick()
    const icons = wrapper.findAll('[role="status"] > i').map((i) => i.classes().find((c) => c.startsWith('fa-') && c !== 'fa-solid'))
    expect(icons).toEqual(['fa-circle-check', 'fa-circle-xmark', 'fa-triangle-exclamation', 'fa-circle-info'])
    await wrapper.findAll('button[aria-label="Đóng"]')[0].trigger('click')
    expect(wrapper.findAll('[role="status"]')).toHaveLength(3)
    wrapper.unmount()
  })
})

describe('confirmation dialog', () => {
  it('shows only the latest request in the popup frame and runs its action on confirm', async () => {
    const { default: AppConfirmDialog } = await import('./AppConfirmDialog.vue')
    const { ConfirmService } = await import('./confirm')
    const wrapper = mount(AppConfirmDialog, { attachTo: document.body })
    const ran: string[] = []
    ConfirmService.confirmAction({ title: 'Xoá dịch vụ?', message: 'a' }, () => { ran.push('first') })
    ConfirmService.confirmAction({ title: 'Huỷ lịch hẹn?', message: 'Khách sẽ nhận thông báo.', confirmText: 'Huỷ lịch', variant: 'danger' }, async () => { ran.push('second') })
    await nextTick()
    const dialog = document.body.querySelector('[role="dialog"]')!
    expect(dialog.textContent).toContain('Huỷ lịch hẹn?')
    expect(dialog.textContent).toContain('Khách sẽ nhận thông báo.')
    expect(dialog.textContent).not.toContain('Xoá dịch vụ?')
    const confirm = [...dialog.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Huỷ lịch')!
    confirm.click()
    await vi.waitFor(() => expect(document.body.querySelector('[role="dialog"]')).toBeNull())
    expect(ran).toEqual(['second'])
    wrapper.unmount()
  })
})
