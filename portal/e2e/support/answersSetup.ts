import { afterAll, afterEach } from 'vitest'
import { checkedFetch, takePageProblems } from './answers'

globalThis.fetch = checkedFetch(globalThis.fetch)

async function failOnPageProblems() {
  const problems = await takePageProblems()
  if (problems.length > 0) throw new Error(`answers unlike api/openapi.yaml:\n${problems.join('\n')}`)
}

afterEach(failOnPageProblems)
afterAll(failOnPageProblems)
