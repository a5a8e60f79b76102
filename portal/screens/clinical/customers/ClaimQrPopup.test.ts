import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import QRCode from 'qrcode'
import { setApi } from '@/core/api'
import { fakeApi, type OperationMock } from '@/core/api/fakeApi'
import { SnackbarService } from '@/core/services/snackbar'
import ClaimQrPopup from './ClaimQrPopup.vue'

vi.mock('qrcode', () => ({ default: { toDataURL: vi.fn(async () => 'data:image/png;base64,QR') } }))

let wrapper: VueWrapper | undefined
let issueClaimToken: OperationMock<'provider', 'issueClaimToken'>
const start = new Date('2026-03-10T08:00:00Z')

beforeEach(() => {
  vi.useFakeTimers({ now: start })
  issueClaimToken = vi.fn(async () => ({ token: 'tok-1', expiresAt: new Date(start.getTime() + 60_000).toISOString() }))
  setApi(fakeApi({ provider: { issueClaimToken } }))
  vi.spyOn(SnackbarService, 'error').mockReturnValue(0)
})

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  setApi(undefined)
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const body = () => document.querySelector('[role="dialog"]')?.textContent ?? ''
const hasButton = (text: string) => [...document.querySelectorAll('button')].some((b) => b.textContent?.trim() === text)

describe('ClaimQrPopup', () => {
  it('encodes exactly the token, counts down each second and offers a new code at expiry', async () => {
    wrapper = mount(ClaimQrPopup, { attachTo: document.body, props: { modelValue: true, customerId: 'c7', customerName: 'Lê Hoa' } })
    await flushPromises()
    expect(issueClaimToken).toHaveBeenCalledWith('c7')
    expect(QRCode.toDataURL).toHaveBeenCalledWith('tok-1', { width: 320, margin: 1, errorCorrectionLevel: 'M' })
    expect(document.querySelector('img[alt="Mã QR nhận hồ sơ"]')?.getAttribute('src')).toBe('data:image/png;base64,QR')
    expect(body()).toContain('Lê Hoa')
    expect(body()).toContain('Hết hạn sau 1:00')
    await vi.advanceTimersByTimeAsync(1000)
    expect(body()).toContain('Hết hạn sau 0:59')
    expect(hasButton('Tạo mã mới')).toBe(false)
    await vi.advanceTimersByTimeAsync(59_000)
    expect(body()).toContain('Mã đã hết hạn')
    expect(hasButton('Tạo mã mới')).toBe(true)

    issueClaimToken.mockResolvedValueOnce({ token: 'tok-2', expiresAt: new Date(Date.now() + 300_000).toISOString() })
    ;[...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Tạo mã mới')!.click()
    await flushPromises()
    expect(QRCode.toDataURL).toHaveBeenLastCalledWith('tok-2', expect.anything())
    expect(body()).toContain('Hết hạn sau 5:00')
  })

  it('shows the failure in the code box and as a toast, and stops ticking when closed', async () => {
    issueClaimToken.mockRejectedValueOnce(new Error(''))
    wrapper = mount(ClaimQrPopup, { attachTo: document.body, props: { modelValue: true, customerId: 'c7', customerName: 'Lê Hoa' } })
    await flushPromises()
    expect(document.querySelector('[data-testid="claim-code"]')?.textContent?.trim()).toBe('Không thể tạo mã QR')
    expect(SnackbarService.error).toHaveBeenCalledWith('Không thể tạo mã QR')
    expect(body()).not.toContain('Hết hạn')
    expect(hasButton('Tạo mã mới')).toBe(true)

    const idle = vi.getTimerCount()
    ;[...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Tạo mã mới')!.click()
    await flushPromises()
    expect(body()).toContain('Hết hạn sau 1:00')
    expect(vi.getTimerCount()).toBe(idle + 1)
    await wrapper.setProps({ modelValue: false })
    expect(vi.getTimerCount()).toBe(idle)
  })
})
