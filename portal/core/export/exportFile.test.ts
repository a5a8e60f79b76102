import { describe, expect, it } from 'vitest'
import { ApiError, type CallFunction } from '@/core/api'
import { downloadExport, exportFailureText, exportParams, ExportCut } from './exportFile'

const encoder = new TextEncoder()

/** A call that answers a streamed body in the given pieces, with these headers. */
function answering(pieces: string[], headers: Record<string, string>, seen: unknown[] = []): CallFunction {
  return (async (...args: unknown[]) => {
    seen.push(args)
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        for (const piece of pieces) controller.enqueue(encoder.encode(piece))
        controller.close()
      },
    })
    return new Response(body, { headers })
  }) as CallFunction
}

describe('exportParams', () => {
  it('keeps every filter the list was given, drops paging and empty values, adds the format', () => {
    expect(exportParams({ search: 'an', unclaimedOnly: false, status: '', petId: undefined, page: 3, size: 20 }, 'csv'))
      .toEqual({ search: 'an', unclaimedOnly: false, format: 'csv' })
    expect(exportParams(undefined, 'xlsx')).toEqual({ format: 'xlsx' })
  })
})

describe('downloadExport', () => {
  it('reports progress by lines of the announced rows for CSV and by bytes of the length for a workbook', async () => {
    const cases: { format: 'csv' | 'xlsx'; pieces: string[]; headers: Record<string, string>; progress: number[]; fileName: string }[] = [
      {
        format: 'csv',
        pieces: ['\uFEFFKhách hàng\r\n', 'An\r\nBình\r\n', 'Chi\r\n'],
        headers: { 'x-export-rows': '3', 'content-disposition': 'attachment; filename="khach-hang.csv"' },
        progress: [0, 0.25, 0.75, 1],
        fileName: 'khach-hang.csv',
      },
      {
        format: 'xlsx',
        pieces: ['PK\u0003\u0004', 'abcd'],
        headers: { 'content-length': '8', 'x-export-rows': '2' },
        progress: [0, 0.5, 1],
        fileName: 'customers.xlsx',
      },
    ]
    for (const c of cases) {
      const seen: unknown[] = []
      const progress: (number | null)[] = []
      const file = await downloadExport(answering(c.pieces, c.headers, seen), 'customers', c.format, { search: 'an', page: 0, size: 10 }, {
        onProgress: (fraction) => progress.push(fraction),
      })
      expect(progress).toEqual(c.progress)
      expect(file.fileName).toBe(c.fileName)
      // Bytes, not text: decoding would drop the byte-order mark the file must keep.
      expect([...new Uint8Array(await file.blob.arrayBuffer())]).toEqual([...encoder.encode(c.pieces.join(''))])
      expect(seen[0]).toMatchObject(['GET', '/api/v1/provider/customers/export', { search: 'an', format: c.format }, { stream: true }])
    }
  })

  it('refuses a workbook shorter than its length as cut off', async () => {
    const call = answering(['PK'], { 'content-length': '10' })
    await expect(downloadExport(call, 'stock', 'xlsx', null)).rejects.toBeInstanceOf(ExportCut)
  })

  it('stops when the user cancels, with the cancel as the reason', async () => {
    const controller = new AbortController()
    const call = (async (_m: string, _p: string, _q: unknown, options: { signal: AbortSignal }) => {
      const body = new ReadableStream<Uint8Array>({
        start(stream) {
          stream.enqueue(encoder.encode('a\r\n'))
          options.signal.addEventListener('abort', () => stream.error(options.signal.reason))
        },
      })
      return new Response(body, { headers: { 'x-export-rows': '100' } })
    }) as unknown as CallFunction
    const download = downloadExport(call, 'appointments', 'csv', null, {
      signal: controller.signal,
      onProgress: (fraction) => { if (fraction) controller.abort(new Error('huỷ')) },
    })
    await expect(download).rejects.toThrow('huỷ')
  })
})

describe('exportFailureText', () => {
  it.each([
    [new ExportCut(), 'Tải tệp bị gián đoạn, vui lòng thử lại.'],
    [new ApiError({ method: 'GET', url: '/x', cause: new TypeError('Failed to fetch') }), 'Không kết nối được máy chủ, chưa xuất được tệp. Vui lòng thử lại.'],
    [new ApiError({ method: 'GET', url: '/x', status: 400, data: { message: 'Định dạng xuất không hợp lệ.' } }), 'Định dạng xuất không hợp lệ.'],
    [new ApiError({ method: 'GET', url: '/x', status: 500, data: '' }), 'Không thể xuất tệp, vui lòng thử lại.'],
  ])('%s', (error, text) => {
    expect(exportFailureText(error)).toBe(text)
  })
})
