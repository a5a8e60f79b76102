// The service's side of the API document's checks, run by ctest:
//   node check.mjs operations      prints "METHOD /path" for every documented route the
//                                   route table must serve (contract_test.cpp compares)
//   node check.mjs answers DIR     checks every JSON answer the C++ tests recorded in DIR
//                                   (TERNOVA_ANSWER_RECORD) against the document
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { loadContract } from '../../../portal/e2e/support/contract.mjs'

const [command, folder] = process.argv.slice(2)
const contract = loadContract()

if (command === 'operations') {
  for (const entry of contract.operations) {
    if (!entry.outsideRouter) console.log(`${entry.method} ${entry.path}`)
  }
} else if (command === 'answers' && folder) {
  const failures = new Map()
  let checked = 0
  for (const file of readdirSync(folder).filter((name) => name.endsWith('.jsonl'))) {
    for (const line of readFileSync(join(folder, file), 'utf8').split('\n')) {
      if (!line) continue
      const answer = JSON.parse(line)
      const pathname = answer.target.split('?')[0]
      let problem
      try {
        problem = contract.check(answer.method, pathname, answer.status, JSON.parse(answer.body))
      } catch {
        problem = `${answer.method} ${pathname} answered ${answer.status} with a body that is not JSON`
      }
      checked += 1
      if (problem && !failures.has(problem)) failures.set(problem, answer.test)
    }
  }
  for (const [problem, test] of failures) console.log(`${test}: ${problem}`)
  console.log(`${checked} answers checked, ${failures.size} different mismatches`)
  process.exit(failures.size > 0 ? 1 : 0)
} else {
  console.error('usage: check.mjs operations | answers DIR')
  process.exit(2)
}
