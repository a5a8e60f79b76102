import { describe, expect, it } from 'vitest'
import { ApiError } from '@/core/api'
import { useLoad } from './useLoad'

/** A request whose answer the test releases when it wants, to play answers out of order. */
function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => { resolve = res; reject = rej })
  return { promise, resolve, reject }
}

describe('useLoad', () => {
  it('keeps the answer of the latest request when an older one arrives after it', async () => {
    const requests = [deferred<string>(), deferred<string>()]
    let next = 0
    const load = useLoad(() => requests[next++]!.promise)
    const first = load.reload()
    const second = load.reload()
    requests[1]!.resolve('Mực')
    await second
    expect(load.data.value).toBe('Mực')
    expect(load.loading.value).toBe(false)
    requests[0]!.resolve('Bông')
    await first
    expect(load.data.value).toBe('Mực')
  })

  it('ignores an older failure and an older success alike once a newer request runs', async () => {
    const requests = [deferred<string>(), deferred<string>(), deferred<string>()]
    let next = 0
    const load = useLoad(() => requests[next++]!.promise)
    const older = [load.reload(), load.reload()]
    const latest = load.reload()
    requests[0]!.reject(new Error('old'))
    requests[1]!.resolve('old')
    await Promise.all(older)
    expect(load.loading.value).toBe(true)
    expect(load.error.value).toBeNull()
    expect(load.data.value).toBeUndefined()
    requests[2]!.resolve('new')
    await latest
    expect(load.data.value).toBe('new')
  })

  it('keeps the ApiError of a failed request, and the last good data, until a retry succeeds', async () => {
    const failure = new ApiError({ method: 'GET', url: '/api/v1/x', status: 500, statusText: 'Internal Server Error', data: { message: 'Hỏng' } })
    const answers: (() => Promise<string>)[] = [
      async () => 'đầu',
      async () => { throw failure },
      async () => 'sau',
    ]
    let next = 0
    const load = useLoad(() => answers[next++]!())
    await load.reload()
    await load.reload()
    expect(load.error.value).toBe(failure)
    expect(load.data.value).toBe('đầu')
    expect(load.loading.value).toBe(false)

    const retry = load.reload()
    expect(load.error.value).toBeNull()
    expect(load.loading.value).toBe(true)
    await retry
    expect(load.data.value).toBe('sau')
  })

  it('treats a fetch that throws before returning a promise as a failure, not a crash', async () => {
    const load = useLoad<string>(() => { throw new TypeError('no client') })
    await load.reload()
    expect(load.error.value).toBeInstanceOf(TypeError)
  })
})

describe('useLoad with a key', () => {
  it('loads at once and again for each new key, keeping only the latest key\'s answer', async () => {
    const { ref, nextTick } = await import('vue')
    const petId = ref('p1')
    const requests = new Map<string, ReturnType<typeof deferred<string>>>()
    const load = useLoad(() => {
      const request = deferred<string>()
      requests.set(petId.value, request)
      return request.promise
    }, { key: petId })
    expect([...requests.keys()]).toEqual(['p1'])
    petId.value = 'p2'
    await nextTick()
    expect([...requests.keys()]).toEqual(['p1', 'p2'])
    requests.get('p2')!.resolve('Mực')
    requests.get('p1')!.resolve('Bông')
    await Promise.resolve()
    await Promise.resolve()
    expect(load.data.value).toBe('Mực')
  })
})
