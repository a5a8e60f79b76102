// Adds up the results of every suite and prints the closing line `N passed, N failed`.
// A suite that left no results (it crashed or did not start) counts as one failure.
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'

const dir = process.argv[2]
let passed = 0
let failed = 0
let skipped = 0

function ctest(file) {
  const xml = readFileSync(file, 'utf8')
  const suite = xml.match(/<testsuite\b[^>]*>/)
  if (!suite) throw new Error('no testsuite element')
  const attr = (name) => Number((suite[0].match(new RegExp(`\\b${name}="(\\d+)"`)) || [0, 0])[1])
  const total = attr('tests')
  const bad = attr('failures') + attr('errors')
  const skip = attr('skipped') + attr('disabled')
  return { passed: total - bad - skip, failed: bad, skipped: skip }
}

function vitest(file) {
  const report = JSON.parse(readFileSync(file, 'utf8'))
  const brokenFiles = (report.testResults || []).filter(
    (r) => r.status === 'failed' && (r.assertionResults || []).length === 0).length
  return {
    passed: report.numPassedTests,
    failed: report.numFailedTests + brokenFiles,
    skipped: report.numPendingTests + (report.numTodoTests || 0),
  }
}

for (const [name, read] of [['ctest.xml', ctest], ['vitest-unit.json', vitest], ['vitest-e2e.json', vitest]]) {
  const file = join(dir, name)
  try {
    if (!existsSync(file)) throw new Error('no results')
    const r = read(file)
    passed += r.passed
    failed += r.failed
    skipped += r.skipped
  } catch (error) {
    console.error(`${name}: ${error.message}`)
    failed += 1
  }
}

console.log(`${passed} passed, ${failed} failed` + (skipped ? `, ${skipped} skipped` : ''))
process.exit(failed > 0 ? 1 : 0)
