import type { BrowserContext } from 'playwright-core'
import { loadContract } from './contract.mjs'

// Every JSON answer a scenario receives is checked against api/openapi.yaml: those of its own
// requests (fetch is wrapped by answersSetup.ts) and those the page's requests get.
const contract = loadContract()

function problemOf(method: string, url: string, status: number, contentType: string | null, text: string): string | null {
  if (!contentType?.startsWith('application/json') || !text) return null
  const { pathname } = new URL(url)
  let body: unknown
  try {
    body = JSON.parse(text)
  } catch {
    return `${method} ${pathname} answered ${status} with a body that is not JSON`
  }
  return contract.check(method, pathname, status, body)
}

/** fetch that throws, in the scenario that called it, on an answer unlike the document. */
export function checkedFetch(fetch: typeof globalThis.fetch): typeof globalThis.fetch {
  return async (input, init) => {
    const response = await fetch(input, init)
    const method = init?.method ?? (input instanceof Request ? input.method : 'GET')
    const url = input instanceof Request ? input.url : String(input)
    const problem = problemOf(method, url, response.status, response.headers.get('content-type'), await response.clone().text())
    if (problem) throw new Error(problem)
    return response
  }
}

const pageProblems: string[] = []
const pageReads = new Set<Promise<void>>()

/** Checks the answers the browser's pages receive from the API; see takePageProblems. */
export function watchPageAnswers(browser: BrowserContext) {
  browser.on('response', (response) => {
    if (!new URL(response.url()).pathname.startsWith('/api/')) return
    const contentType = response.headers()['content-type'] ?? null
    if (!contentType?.startsWith('application/json')) return
    const read = Promise.all([response.serverAddr(), response.text()])
      .then(([server, text]) => {
        // Answers a scenario made up itself (page.route) have no server: only the service's count.
        if (!server) return
        const problem = problemOf(response.request().method(), response.url(), response.status(), contentType, text)
        if (problem) pageProblems.push(problem)
      })
      // A page that navigated away or closed no longer holds the body: nothing to judge.
      .catch(() => undefined)
      .finally(() => pageReads.delete(read))
    pageReads.add(read)
  })
}

/** The page answers unlike the document since the last call, once their bodies have been read. */
export async function takePageProblems(): Promise<string[]> {
  await Promise.all(pageReads)
  return pageProblems.splice(0)
}
