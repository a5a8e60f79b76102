import { ApiError, isNoAnswer, serverMessage, type CallFunction, type QueryMap } from '@/core/api'

/** The lists the service exports, each beside its list route. */
export type ExportList = 'customers' | 'appointments' | 'records' | 'stock' | 'reminders' | 'reviews' | 'reports'
export type ExportFormat = 'xlsx' | 'csv'

const paths: Record<ExportList, string> = {
  customers: '/api/v1/provider/customers/export',
  appointments: '/api/v1/appointments/export',
  records: '/api/v1/provider/medical-records/export',
  stock: '/api/v1/inventory/items/export',
  reminders: '/api/v1/reminders/export',
  reviews: '/api/v1/provider/reviews/export',
  reports: '/api/v1/provider/reports/export',
}

/** The reports are two sheets in one workbook, which no CSV file holds. */
export function formatsOf(list: ExportList): ExportFormat[] {
  return list === 'reports' ? ['xlsx'] : ['xlsx', 'csv']
}

/** A screen's list query (its own query type) as the export takes it: every filter, no paging. */
export function exportParams(filters: object | null | undefined, format: ExportFormat): QueryMap {
  const params: QueryMap = {}
  for (const [key, value] of Object.entries(filters ?? {}) as [string, QueryMap[string]][]) {
    if (key === 'page' || key === 'size' || value === undefined || value === null || value === '') continue
    params[key] = value
  }
  params.format = format
  return params
}

export interface ExportedFile {
  blob: Blob
  fileName: string
}

/** How far a download is, from 0 to 1; null while its size is unknown. */
export type ExportProgress = (fraction: number | null) => void

// The wait for the header covers a workbook being written; the body then only has to keep coming.
const headerDeadlineMs = 120_000
const stallDeadlineMs = 30_000

export class ExportCut extends Error {
  constructor() {
    super('the download stopped before its end')
    this.name = 'ExportCut'
  }
}

function fileNameOf(response: Response, list: ExportList, format: ExportFormat): string {
  const named = /filename="([^"]+)"/.exec(response.headers.get('content-disposition') ?? '')
  return named?.[1] ?? `${list}.${format}`
}

const lineFeed = 10

/**
 * Downloads one export as it arrives. A workbook comes with its length, so progress is bytes of
 * the whole; CSV comes row by row, so progress is the lines received of the rows the service
 * announced (X-Export-Rows, plus the header line).
 */
export async function downloadExport(
  call: CallFunction,
  list: ExportList,
  format: ExportFormat,
  filters: object | null | undefined,
  options: { signal?: AbortSignal; onProgress?: ExportProgress } = {},
): Promise<ExportedFile> {
  const stop = new AbortController()
  const cancel = () => stop.abort(options.signal?.reason)
  options.signal?.addEventListener('abort', cancel)
  let stall: ReturnType<typeof setTimeout> | undefined
  const watchStall = () => {
    clearTimeout(stall)
    stall = setTimeout(() => stop.abort(new ExportCut()), stallDeadlineMs)
  }
  try {
    const response = await call<Response>('GET', paths[list], exportParams(filters, format), {
      stream: true, signal: stop.signal, deadlineMs: headerDeadlineMs,
    })
    const length = Number(response.headers.get('content-length')) || null
    const rows = Number(response.headers.get('x-export-rows'))
    const reader = response.body?.getReader()
    if (!reader) throw new ExportCut()
    const chunks: Uint8Array<ArrayBuffer>[] = []
    let bytes = 0
    let lines = 0
    options.onProgress?.(length || Number.isFinite(rows) ? 0 : null)
    watchStall()
    for (;;) {
      let read: ReadableStreamReadResult<Uint8Array<ArrayBuffer>>
      try {
        read = await reader.read()
      } catch {
        throw stop.signal.aborted && options.signal?.aborted ? options.signal.reason : new ExportCut()
      }
      if (read.done) break
      watchStall()
      chunks.push(read.value)
      bytes += read.value.length
      if (length) {
        options.onProgress?.(Math.min(1, bytes / length))
      } else if (Number.isFinite(rows)) {
        for (const byte of read.value) if (byte === lineFeed) lines += 1
        options.onProgress?.(Math.min(1, lines / (rows + 1)))
      }
    }
    if (length && bytes !== length) throw new ExportCut()
    return { blob: new Blob(chunks, { type: response.headers.get('content-type') ?? '' }), fileName: fileNameOf(response, list, format) }
  } finally {
    clearTimeout(stall)
    options.signal?.removeEventListener('abort', cancel)
  }
}

/** What went wrong, as staff read it. */
export function exportFailureText(error: unknown): string {
  if (error instanceof ExportCut) return 'Tải tệp bị gián đoạn, vui lòng thử lại.'
  if (error instanceof ApiError && error.cause instanceof ExportCut) return 'Tải tệp bị gián đoạn, vui lòng thử lại.'
  if (isNoAnswer(error)) return 'Không kết nối được máy chủ, chưa xuất được tệp. Vui lòng thử lại.'
  return serverMessage(error) ?? 'Không thể xuất tệp, vui lòng thử lại.'
}

/** Hands the file to the browser's downloads. */
export function saveFile(file: ExportedFile) {
  const url = URL.createObjectURL(file.blob)
  const link = document.createElement('a')
  link.href = url
  link.download = file.fileName
  document.body.append(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(url), 60_000)
}
