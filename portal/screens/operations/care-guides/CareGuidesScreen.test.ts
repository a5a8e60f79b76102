import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ApiError } from '@/core/api'
import type { GroupMocks } from '@/core/api/fakeApi'
import type { CareGuide } from '@/core/api/types/careGuide'
import { SnackbarService } from '@/core/services/snackbar'
import { mountScreen, useScreenHarness } from '@/core/testing/screenHarness'
import CareGuidesScreen from './CareGuidesScreen.vue'

useScreenHarness()

const published: CareGuide = {
  id: 'g1', title: 'Tắm cho chó', summary: 'Mỗi tháng một lần', species: 'DOG', ageStage: 'ALL', category: 'GROOMING',
  readMinutes: 4, coverImageUrl: 'http://x/files/guides/a.png', status: 'PUBLISHED', source: 'MANUAL',
}
let careGuide: GroupMocks<'careGuide'>

beforeEach(() => {
  careGuide = {
    list: vi.fn(async () => [{ ...published }]),
    get: vi.fn(async () => ({ ...published, content: '## Tắm\n\n- nước ấm' })),
    update: vi.fn(async () => undefined),
    create: vi.fn(async () => undefined),
    generateDaily: vi.fn(async () => ({ ...published, id: 'd1', title: 'Bài hôm nay' })),
  }
})

async function open() {
  return (await mountScreen(CareGuidesScreen, { api: { careGuide } })).wrapper
}

const button = (name: string, root: ParentNode = document.body) =>
  [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === name || b.getAttribute('aria-label') === name)!
const dialog = () => document.body.querySelector<HTMLElement>('[role="dialog"]')

async function press(name: string, root?: ParentNode) {
  button(name, root).click()
  await flushPromises()
}

// The editor dialog loads the real rich-text editor, which takes a while on a busy machine.
describe('CareGuidesScreen', { timeout: 30_000 }, () => {
  it('tells a failed load from an empty list, and an empty filter from both', async () => {
    careGuide.list!.mockRejectedValueOnce(new ApiError({ method: 'GET', url: '/x', status: 503 }))
    const screen = await open()
    expect(screen.find('[data-testid="load-failed"]').exists()).toBe(true)
    expect(screen.text()).not.toContain('Chưa có bài cẩm nang nào')
    expect(SnackbarService.error).toHaveBeenCalledWith('Không tải được danh sách cẩm nang')

    await screen.get('[data-testid="load-failed"] button').trigger('click')
    await flushPromises()
    expect(screen.findAll('[data-testid="care-guide-card"]')).toHaveLength(1)
    await press('Nháp')
    expect(screen.findAll('[data-testid="care-guide-card"]')).toHaveLength(0)
    expect(screen.text()).toContain('Chưa có bài cẩm nang nào. Bấm Tạo bằng AI để bắt đầu nhanh.')
  })

  it('keeps the cover unless it was removed, and refuses a title of blanks', async () => {
    await open()
    await press('Sửa')
    expect(dialog()?.querySelector('h2')?.textContent).toContain('Sửa bài cẩm nang')
    await press('Lưu', dialog()!)
    expect(careGuide.update).toHaveBeenLastCalledWith('g1', expect.not.objectContaining({ coverImageRef: expect.anything() }))
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã lưu bài viết')

    await press('Sửa')
    await press('Xoá ảnh', dialog()!)
    await press('Lưu', dialog()!)
    expect(careGuide.update).toHaveBeenLastCalledWith('g1', expect.objectContaining({ coverImageRef: '', content: '## Tắm\n\n- nước ấm' }))

    await press('Viết mới')
    const title = dialog()!.querySelector<HTMLInputElement>('input[name="guideTitle"]')!
    title.value = '   '
    title.dispatchEvent(new Event('input'))
    await press('Lưu', dialog()!)
    expect(SnackbarService.error).toHaveBeenCalledWith('Vui lòng nhập tiêu đề')
    expect(careGuide.create).not.toHaveBeenCalled()
    expect(dialog()).not.toBeNull()
  })

  it('announces the article of the day, or why it was not written', async () => {
    await open()
    await press('Sinh bài hôm nay')
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã sinh & xuất bản: "Bài hôm nay"')
    for (const [status, text] of [
      [422, 'AI chưa cấu hình hoặc không tìm được nguồn — chưa sinh được bài.'],
      [500, 'Không sinh được bài hôm nay. Thử lại sau.'],
    ] as const) {
      careGuide.generateDaily!.mockRejectedValueOnce(new ApiError({ method: 'POST', url: '/x', status }))
      await press('Sinh bài hôm nay')
      expect(SnackbarService.error).toHaveBeenLastCalledWith(text)
    }
  })
})
