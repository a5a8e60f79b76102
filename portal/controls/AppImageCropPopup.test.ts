import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import AppImageCropPopup from './AppImageCropPopup.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

const q = <T extends HTMLElement = HTMLElement>(selector: string) => document.body.querySelector<T>(selector)!

async function loadPicture(width: number, height: number) {
  const img = q<HTMLImageElement>('[data-crop-viewport] img')
  Object.defineProperty(img, 'naturalWidth', { value: width })
  Object.defineProperty(img, 'naturalHeight', { value: height })
  img.dispatchEvent(new Event('load'))
  await wrapper!.vm.$nextTick()
  return img
}

describe('AppImageCropPopup', () => {
  it('covers a 16:9 viewport with the picture, centred, behind a round window when asked', async () => {
    wrapper = mount(AppImageCropPopup, {
      props: { modelValue: true, imageSrc: 'blob:x', aspectRatio: 16 / 9, circleMask: true },
      attachTo: document.body,
    })
    expect(q('[data-crop-viewport]').style.height).toBe('158px')
    const img = await loadPicture(1000, 1000)
    expect([img.style.width, img.style.height]).toEqual(['280px', '280px'])
    expect(img.style.transform).toBe('translate(0px, -61px)')
    expect(q('[data-crop-mask]').dataset.round).toBe('true')
    expect(q('h2').textContent!.trim()).toBe('Cắt ảnh')
    expect(q('[data-popup-confirm]').textContent!.trim()).toBe('Lưu ảnh')
  })

  it('zooming by wheel keeps the picture over the viewport; the slider stops at 1', async () => {
    wrapper = mount(AppImageCropPopup, { props: { modelValue: true, imageSrc: 'blob:x' }, attachTo: document.body })
    const img = await loadPicture(560, 280)
    const viewport = q('[data-crop-viewport]')
    viewport.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, cancelable: true }))
    await wrapper.vm.$nextTick()
    expect(q<HTMLInputElement>('input[type="range"]').value).toBe('1')
    viewport.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, cancelable: true }))
    await wrapper.vm.$nextTick()
    expect(q<HTMLInputElement>('input[type="range"]').value).toBe('1.05')
    expect(img.style.width).toBe('588px')
  })

  it('a failed encode shows the reason, leaves the busy state and stays open', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null)
    wrapper = mount(AppImageCropPopup, { props: { modelValue: true, imageSrc: 'blob:x' }, attachTo: document.body })
    await loadPicture(400, 400)
    q('[data-popup-confirm]').click()
    await new Promise((r) => setTimeout(r))
    await wrapper.vm.$nextTick()
    expect(q('[role="alert"]').textContent).toBe('Không thể xử lý ảnh')
    expect(q('[data-popup-confirm]').hasAttribute('disabled')).toBe(false)
    expect(wrapper.emitted('cropped')).toBeUndefined()
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })

  it('cancel asks to close and emits cancel', async () => {
    wrapper = mount(AppImageCropPopup, { props: { modelValue: true, imageSrc: 'blob:x' }, attachTo: document.body })
    q('[data-popup-cancel]').click()
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
    expect(wrapper.emitted('cancel')).toHaveLength(1)
  })
})
