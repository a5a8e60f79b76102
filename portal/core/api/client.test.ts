import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createApiClient, ApiError, failureText, isNoAnswer } from './index'
import { DeadlineExceeded } from './client'
import { encodeQuery, joinUrl } from './query'
import { storedSession } from '@/core/session/storage'

interface Sent {
  url: string
  method: string
  headers: Record<string, string>
  body: unknown
}

type Answer = Response | Error | ((sent: Sent) => Response | Error | Promise<Response | Error>)

/** A scripted network: each path answers from its own queue, the last answer repeating. */
function fakeNetwork(routes: Record<string, Answer[]>) {
  const sent: Sent[] = []
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const request: Sent = {
      url: String(input),
      method: init?.method ?? 'GET',
      headers: { ...(init?.headers as Record<string, string>) },
      body: init?.body,
    }
    sent.push(request)
    const path = new URL(request.url, 'http://portal.test').pathname
    const queue = routes[path]
    if (!queue) throw new Error(`unexpected ${path}`)
    let answer = queue.length > 1 ? queue.shift()! : queue[0]
    if (typeof answer === 'function') answer = await answer(request)
    if (answer instanceof Error) throw answer
    return answer.clone()
  })
  return { fetch: fetch as unknown as typeof globalThis.fetch, sent }
}

const json = (status: number, body: unknown, statusText = '') =>
  new Response(JSON.stringify(body), { status, statusText, headers: { 'content-type': 'application/json' } })

function client(routes: Record<string, Answer[]>, baseUrl = 'http://api.test') {
  const network = fakeNetwork(routes)
  const onSessionEnded = vi.fn()
  storedSession.listen((change) => {
    if (change.kind === 'ended') onSessionEnded()
  })
  const api = createApiClient({ baseUrl, fetch: network.fetch })
  return { api, sent: network.sent, onSessionEnded }
}

async function failure(pending: Promise<unknown>): Promise<ApiError> {
  try {
    await pending
  } catch (error) {
    return error as ApiError
  }
  throw new Error('expected the call to fail')
}

beforeEach(() => localStorage.clear())

describe('addressing', () => {
  it.each([
    ['', '/api/v1/auth/me', '/api/v1/auth/me'],
    ['/api', '/api?x=1', '/api?x=1'],
    ['/api', '/apix/y', '/api/apix/y'],
    ['/api', '/v1/x', '/api/v1/x'],
    ['http://api.test', '/api/v1/x', 'http://api.test/api/v1/x'],
    ['http://api.test/', 'api/v1/x', 'http://api.test/api/v1/x'],
    ['http://api.test', 'https://other.test/a', 'https://other.test/a'],
  ])('base %j with path %j goes to %j', (base, path, expected) => {
    expect(joinUrl(base || '/api', path)).toBe(expected)
  })

  it.each([
    [{ unreadOnly: false }, 'unreadOnly=false'],
    [{ search: undefined, page: 0, size: 10 }, 'page=0&size=10'],
    [{ a: null, b: '', c: 'x' }, 'a&b&c=x'],
    [{ status: ['PENDING', 'CONFIRMED'] }, 'status=PENDING&status=CONFIRMED'],
    [{ filter: { from: 1 } }, 'filter=%7B%22from%22:1%7D'],
    [{ q: 'Milu và Bông' }, 'q=Milu+v%C3%A0+B%C3%B4ng'],
    [{ q: 'a+b#c&d/e=f?g:h@i,j' }, 'q=a%2Bb%23c%26d%2Fe=f?g:h@i,j'],
    [{ 'k=y': 'p|q^r`s' }, 'k%3Dy=p|q^r`s'],
  ])('query %j is written %s', (query, expected) => {
    expect(encodeQuery(query)).toBe(expected)
  })

  it('merges the query map with a query already in the path, params after payload', async () => {
    const { api, sent } = client({ '/api/v1/x': [json(200, {})] })
    await api.call('get', '/api/v1/x?fixed=1', { page: 0 }, { params: { size: 5 } })
    expect(sent[0].url).toBe('http://api.test/api/v1/x?fixed=1&page=0&size=5')
    expect(sent[0].method).toBe('GET')
  })
})

describe('headers and bodies', () => {
  it('reads the token and clinic at send time and leaves absent ones out entirely', async () => {
    const { api, sent } = client({ '/api/v1/x': [json(200, {})] })
    await api.call('GET', '/api/v1/x')
    localStorage.setItem('auth_token', 'T1')
    localStorage.setItem('current_provider_id', 'P1')
    await api.call('GET', '/api/v1/x')
    expect(Object.keys(sent[0].headers)).toEqual([])
    expect(sent[1].headers).toMatchObject({ Authorization: 'Bearer T1', 'X-Provider-Id': 'P1' })
  })

  it('sends JSON with its headers unless set, and a file upload as one multipart part', async () => {
    const { api, sent } = client({ '/api/v1/auth/profile': [json(200, {})], '/api/v1/auth/avatar': [json(200, {})] })
    await api.auth.updateProfile('  Lan  ')
    await api.call('POST', '/api/v1/auth/profile', 'raw', { headers: { 'Content-Type': 'text/plain' } })
    await api.auth.uploadAvatar(new Blob(['x'], { type: 'image/png' }), 'avatar.png')
    expect(sent[0]).toMatchObject({ method: 'PATCH', body: '{"fullName":"Lan"}' })
    expect(sent[0].headers).toMatchObject({ 'content-type': 'application/json', accept: 'application/json' })
    expect(sent[1].headers).toEqual({ 'Content-Type': 'text/plain', accept: 'application/json' })
    expect(sent[1].body).toBe('raw')
    const form = sent[2].body as FormData
    expect(form).toBeInstanceOf(FormData)
    expect([...form.keys()]).toEqual(['file'])
    expect((form.get('file') as File).name).toBe('avatar.png')
    expect(Object.keys(sent[2].headers).map((h) => h.toLowerCase())).not.toContain('content-type')
  })
})

describe('decoding', () => {
  it.each([
    ['204', () => new Response(null, { status: 204 }), undefined],
    ['text/plain', () => new Response('hello', { status: 200, headers: { 'content-type': 'text/plain; charset=utf-8' } }), 'hello'],
    ['invalid JSON', () => new Response('not json', { status: 200, headers: { 'content-type': 'application/json' } }), 'not json'],
    ['empty JSON body', () => new Response('', { status: 200, headers: { 'content-type': 'application/json' } }), ''],
    ['+json', () => new Response('{"a":1}', { status: 200, headers: { 'content-type': 'application/problem+json' } }), { a: 1 }],
    ['no content type', () => { const r = new Response('[1]', { status: 200 }); r.headers.delete('content-type'); return r }, [1]],
    ['xml', () => new Response('<a/>', { status: 200, headers: { 'content-type': 'application/xml' } }), '<a/>'],
  ] as const)('%s', async (_, answer, expected) => {
    const { api } = client({ '/api/v1/x': [answer()] })
    expect(await api.call('GET', '/api/v1/x')).toEqual(expected)
  })

  it('yields binary content as a blob', async () => {
    const { api } = client({ '/api/v1/x': [new Response(new Uint8Array([1, 2]), { status: 200, headers: { 'content-type': 'application/pdf' } })] })
    const value = await api.call<Blob>('GET', '/api/v1/x')
    expect(value.size).toBe(2)
  })
})

describe('failures and repetition', () => {
  it('builds ApiError with all fields and the exact message', async () => {
    const { api } = client({ '/api/v1/x': [json(400, { message: 'Sai dữ liệu' }, 'Bad Request')] })
    const error = await failure(api.call('POST', '/api/v1/x', { a: 1 }))
    expect(error).toBeInstanceOf(ApiError)
    expect(error.message).toBe('[POST] "http://api.test/api/v1/x": 400 Bad Request')
    expect([error.status, error.statusCode, error.statusText, error.statusMessage]).toEqual([400, 400, 'Bad Request', 'Bad Request'])
    expect(error.data).toEqual({ message: 'Sai dữ liệu' })
  })

  it('repeats a body-less request once on 503 and on no answer, never a POST', async () => {
    const down = () => json(503, {}, 'Service Unavailable')
    const get = client({ '/api/v1/x': [down(), json(200, { ok: true })] })
    expect(await get.api.call('GET', '/api/v1/x')).toEqual({ ok: true })
    expect(get.sent).toHaveLength(2)

    const post = client({ '/api/v1/x': [down(), json(200, { ok: true })] })
    await expect(post.api.call('POST', '/api/v1/x', {})).rejects.toMatchObject({ status: 503 })
    expect(post.sent).toHaveLength(1)

    const offline = client({ '/api/v1/x': [new TypeError('Failed to fetch')] })
    const error = await failure(offline.api.call('GET', '/api/v1/x', { page: 1 }))
    expect(offline.sent).toHaveLength(2)
    expect(error.message).toBe('[GET] "http://api.test/api/v1/x?page=1": <no response> Failed to fetch')
    expect(error.status).toBeUndefined()
    expect(error.cause).toBeInstanceOf(TypeError)
  })

  it.each<[string, unknown, string]>([
    ['the server\'s reason', new ApiError({ method: 'POST', url: '/x', status: 403, statusText: 'Forbidden', data: { message: 'Không có quyền' } }), 'Không có quyền'],
    ['an empty reason gives the error\'s message', new ApiError({ method: 'POST', url: '/x', status: 400, statusText: 'Bad Request', data: { message: '' } }), '[POST] "/x": 400 Bad Request'],
    ['a message on any error', new Error('mất kết nối'), 'mất kết nối'],
    ['nothing to read', null, 'Dự phòng'],
  ])('failure text: %s', (_, error, text) => {
    expect(failureText(error, 'Dự phòng')).toBe(text)
  })

  it('a repetition carries the token and clinic of the moment it is sent', async () => {
    localStorage.setItem('auth_token', 'T1')
    localStorage.setItem('current_provider_id', 'P1')
    const switchClinic = () => {
      localStorage.setItem('auth_token', 'T2')
      localStorage.setItem('current_provider_id', 'P2')
      return json(503, {}, 'Service Unavailable')
    }
    const { api, sent } = client({ '/api/v1/x': [switchClinic, json(200, { ok: true })] })
    expect(await api.call('GET', '/api/v1/x')).toEqual({ ok: true })
    expect(sent.map((s) => [s.headers.Authorization, s.headers['X-Provider-Id']])).toEqual([['Bearer T1', 'P1'], ['Bearer T2', 'P2']])
  })

  it('does not repeat statuses outside the list', async () => {
    const { api, sent } = client({ '/api/v1/x': [json(404, {}, 'Not Found')] })
    await expect(api.call('GET', '/api/v1/x')).rejects.toMatchObject({ statusCode: 404 })
    expect(sent).toHaveLength(1)
  })
})

function signedIn() {
  localStorage.setItem('auth_token', 'old')
  localStorage.setItem('auth_refresh_token', 'R1')
  localStorage.setItem('auth_user', '{}')
  localStorage.setItem('current_provider_id', 'P1')
}

describe('token renewal', () => {
  const user = { fullName: 'Lan', email: 'lan@demo.test', providers: [] }

  const byToken = (sent: Sent) =>
    sent.headers.Authorization === 'Bearer new' ? json(200, { path: sent.url }) : json(401, {}, 'Unauthorized')

  it('three concurrent 401s share one refresh and each gets its own second answer', async () => {
    signedIn()
    let release!: () => void
    const gate = new Promise<void>((resolve) => { release = resolve })
    const { api, sent } = client({
      '/api/v1/a': [byToken], '/api/v1/b': [byToken], '/api/v1/c': [byToken],
      '/api/v1/auth/refresh': [async () => { await gate; return json(200, { accessToken: 'new', refreshToken: 'R2', user }) }],
    })
    const results = Promise.all(['a', 'b', 'c'].map((p) => api.call('GET', `/api/v1/${p}`)))
    await vi.waitFor(() => expect(sent.filter((s) => s.url.endsWith('/refresh'))).toHaveLength(1))
    release()
    expect(await results).toEqual(['a', 'b', 'c'].map((p) => ({ path: `http://api.test/api/v1/${p}` })))
    const refreshes = sent.filter((s) => s.url.endsWith('/api/v1/auth/refresh'))
    expect(refreshes).toHaveLength(1)
    expect(refreshes[0].headers.Authorization).toBeUndefined()
    expect(refreshes[0].headers['X-Provider-Id']).toBeUndefined()
    expect(refreshes[0].body).toBe('{"refreshToken":"R1"}')
    expect([localStorage.getItem('auth_token'), localStorage.getItem('auth_refresh_token'), localStorage.getItem('auth_user')])
      .toEqual(['new', 'R2', JSON.stringify(user)])
    const retried = sent.filter((s) => s.headers.Authorization === 'Bearer new')
    expect(retried.map((s) => s.headers['X-Provider-Id'])).toEqual(['P1', 'P1', 'P1'])
  })

  it('a failed refresh clears the three keys, keeps the clinic, ends the session and fails every waiter', async () => {
    signedIn()
    const { api, sent, onSessionEnded } = client({
      '/api/v1/a': [json(401, {}, 'Unauthorized')], '/api/v1/b': [json(401, {}, 'Unauthorized')],
      '/api/v1/auth/refresh': [json(401, { message: 'expired' }, 'Unauthorized')],
    })
    const errors = await Promise.all([api.call('GET', '/api/v1/a'), api.call('POST', '/api/v1/b', {})].map(failure))
    for (const error of errors) expect(error.message).toBe('[POST] "http://api.test/api/v1/auth/refresh": 401 Unauthorized')
    expect(sent.filter((s) => s.url.endsWith('/refresh'))).toHaveLength(1)
    expect(['auth_token', 'auth_refresh_token', 'auth_user'].map((k) => localStorage.getItem(k))).toEqual([null, null, null])
    expect(localStorage.getItem('current_provider_id')).toBe('P1')
    expect(onSessionEnded).toHaveBeenCalledTimes(1)
  })

  it('an unreachable service during the refresh fails the waiters but keeps the session', async () => {
    signedIn()
    const { api, onSessionEnded } = client({
      '/api/v1/a': [json(401, {}, 'Unauthorized')],
      '/api/v1/auth/refresh': [new TypeError('fetch failed')],
    })
    await expect(api.call('GET', '/api/v1/a')).rejects.toMatchObject({ status: undefined })
    await expect(api.renewSession()).rejects.toBeInstanceOf(ApiError)
    expect(['auth_token', 'auth_refresh_token'].map((k) => localStorage.getItem(k))).toEqual(['old', 'R1'])
    expect(onSessionEnded).not.toHaveBeenCalled()
  })

  it('a renewal asked for outside HTTP shares the refresh in flight and renews the stored pair', async () => {
    signedIn()
    let release!: () => void
    const gate = new Promise<void>((resolve) => { release = resolve })
    const { api, sent } = client({
      '/api/v1/a': [byToken],
      '/api/v1/auth/refresh': [async () => { await gate; return json(200, { accessToken: 'new', refreshToken: 'R2', user }) }],
    })
    const request = api.call('GET', '/api/v1/a')
    await vi.waitFor(() => expect(sent.filter((s) => s.url.endsWith('/refresh'))).toHaveLength(1))
    const renewal = api.renewSession()
    release()
    await renewal
    await request
    expect(sent.filter((s) => s.url.endsWith('/refresh'))).toHaveLength(1)
    expect(localStorage.getItem('auth_token')).toBe('new')
  })

  it('a 401 with no refresh token, from the refresh path, or again after renewal is final', async () => {
    const bare = client({ '/api/v1/a': [json(401, {}, 'Unauthorized')] })
    await expect(bare.api.call('GET', '/api/v1/a')).rejects.toMatchObject({ status: 401 })
    expect(bare.sent).toHaveLength(1)
    expect(bare.onSessionEnded).not.toHaveBeenCalled()

    signedIn()
    const direct = client({ '/api/v1/auth/refresh': [json(401, {}, 'Unauthorized')] })
    await expect(direct.api.call('POST', '/api/v1/auth/refresh', { refreshToken: 'x' })).rejects.toMatchObject({ status: 401 })
    expect(direct.sent).toHaveLength(1)

    const stubborn = client({
      '/api/v1/a': [json(401, {}, 'Unauthorized')],
      '/api/v1/auth/refresh': [json(200, { accessToken: 'new', refreshToken: 'R2', user })],
    })
    await expect(stubborn.api.call('GET', '/api/v1/a')).rejects.toMatchObject({ status: 401 })
    expect(stubborn.sent.map((s) => new URL(s.url).pathname)).toEqual(['/api/v1/a', '/api/v1/auth/refresh', '/api/v1/a'])
  })
})

describe('deadlines', () => {
  /** A network that takes every request and never answers, as a dropped connection does. */
  function silentNetwork() {
    const sent: string[] = []
    const fetch = vi.fn((input: RequestInfo | URL, init?: RequestInit) => {
      sent.push(`${init?.method ?? 'GET'} ${String(input)}`)
      return new Promise<Response>((_, reject) => init?.signal?.addEventListener('abort', () => reject(init.signal!.reason)))
    })
    return { fetch: fetch as unknown as typeof globalThis.fetch, sent }
  }

  it('fails a call that never answers as a call with no answer, once, without repeating it', async () => {
    const network = silentNetwork()
    const api = createApiClient({ baseUrl: 'http://api.test', fetch: network.fetch, deadlineMs: 20 })
    const error = await failure(api.call('GET', '/api/v1/a'))
    expect(error).toBeInstanceOf(ApiError)
    expect(error.status).toBeUndefined()
    expect(error.cause).toBeInstanceOf(DeadlineExceeded)
    expect(isNoAnswer(error)).toBe(true)
    expect(network.sent).toEqual(['GET http://api.test/api/v1/a'])
  })

  it('gives an upload more time by its size, and a caller its own deadline', async () => {
    vi.useFakeTimers()
    try {
      const network = silentNetwork()
      const api = createApiClient({ baseUrl: 'http://api.test', fetch: network.fetch, deadlineMs: 1000 })
      const form = new FormData()
      form.append('file', new Blob([new Uint8Array(100_000)]))
      const upload = failure(api.call('POST', '/api/v1/up', form))
      const quick = failure(api.call('GET', '/api/v1/q', undefined, { deadlineMs: 10 }))
      let settled = false
      void upload.then(() => { settled = true })
      await vi.advanceTimersByTimeAsync(10)
      expect((await quick).cause).toBeInstanceOf(DeadlineExceeded)
      await vi.advanceTimersByTimeAsync(1500)
      expect(settled).toBe(false)
      await vi.advanceTimersByTimeAsync(1500)
      expect((await upload).cause).toBeInstanceOf(DeadlineExceeded)
    } finally {
      vi.useRealTimers()
    }
  })

  it('a refresh that never answers keeps the session', async () => {
    signedIn()
    const ended = vi.fn()
    storedSession.listen((change) => { if (change.kind === 'ended') ended() })
    const network = silentNetwork()
    const api = createApiClient({ baseUrl: 'http://api.test', fetch: network.fetch, deadlineMs: 20 })
    await expect(api.renewSession()).rejects.toSatisfy(isNoAnswer)
    expect(ended).not.toHaveBeenCalled()
    expect(localStorage.getItem('auth_refresh_token')).toBe('R1')
  })
})
