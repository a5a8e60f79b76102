import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiError } from '@/core/api'
import { SnackbarService } from '@/core/services/snackbar'
import { useAction } from './useAction'

const refused = new ApiError({ method: 'POST', url: '/api/v1/x', status: 400, statusText: 'Bad Request', data: { message: 'Tên đã tồn tại' } })
const unreachable = new ApiError({ method: 'POST', url: '/api/v1/x', cause: new TypeError('Failed to fetch') })
const crashed = new ApiError({ method: 'POST', url: '/api/v1/x', status: 500, statusText: 'Internal Server Error', data: 'oops' })

beforeEach(() => {
  vi.spyOn(SnackbarService, 'success').mockReturnValue(0)
  vi.spyOn(SnackbarService, 'error').mockReturnValue(0)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

describe('useAction', () => {
  it('runs, hands the answer to done, toasts success and clears busy', async () => {
    const done = vi.fn()
    const save = useAction(async (name: string) => ({ name }), { success: (saved) => `Đã lưu ${saved.name}`, failure: 'Lưu thất bại', done })
    const running = save.run('Mực')
    expect(save.busy.value).toBe(true)
    expect(await running).toBe(true)
    expect(save.busy.value).toBe(false)
    expect(done).toHaveBeenCalledWith({ name: 'Mực' }, 'Mực')
    expect(SnackbarService.success).toHaveBeenCalledWith('Đã lưu Mực')
  })

  it.each([
    ['the service\'s own reason', refused, 'Tên đã tồn tại'],
    ['no answer says the service could not be reached', unreachable, 'Lưu thất bại: không kết nối được máy chủ. Vui lòng kiểm tra mạng rồi thử lại.'],
    ['an answer without a reason gives the action\'s text', crashed, 'Lưu thất bại'],
    ['a plain error gives the action\'s text, not its message', new TypeError('x is undefined'), 'Lưu thất bại'],
  ])('a failure shows %s and is never thrown', async (_, error, shown) => {
    const done = vi.fn()
    const save = useAction(async () => { throw error }, { success: 'Đã lưu', failure: 'Lưu thất bại', done })
    expect(await save.run()).toBe(false)
    expect(SnackbarService.error).toHaveBeenCalledWith(shown)
    expect(SnackbarService.success).not.toHaveBeenCalled()
    expect(done).not.toHaveBeenCalled()
    expect(save.busy.value).toBe(false)
  })

  it('refuses the same key while it runs and lets other keys run beside it', async () => {
    const releases: (() => void)[] = []
    const perform = vi.fn((id: string) => new Promise<string>((resolve) => releases.push(() => resolve(id))))
    const send = useAction(perform, { failure: 'Gửi thất bại', key: (id) => id })
    const first = send.run('r1')
    expect(await send.run('r1')).toBe(false)
    const other = send.run('r2')
    expect([send.isBusy('r1'), send.isBusy('r2'), send.isBusy('r3')]).toEqual([true, true, false])
    releases.forEach((release) => release())
    expect(await Promise.all([first, other])).toEqual([true, true])
    expect(perform).toHaveBeenCalledTimes(2)
    expect(send.busy.value).toBe(false)
  })
})
