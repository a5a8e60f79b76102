// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { loadContract } from '../../e2e/support/contract.mjs'

// The checker that the service's tests and the e2e scenarios run every answer through.
const contract = loadContract()

describe('the API document as an answer checker', () => {
  it('compiles the schema of every documented answer', () => {
    for (const entry of contract.operations) {
      for (const status of [200, 201, 202, 400, 404, 500]) {
        const path = entry.path.replace(/\{[^}]+\}/g, 'x')
        expect(() => contract.check(entry.method, path, status, {})).not.toThrow()
      }
    }
  })

  it.each([
    ['a documented answer', 'GET', '/api/v1/health', 200, { status: 'ok' }, null],
    ['a member the document does not name', 'GET', '/api/v1/health', 200, { status: 'ok', uptime: 1 }, /must NOT have additional properties "uptime"/],
    ['a refusal with its message', 'GET', '/api/v1/appointments/a1', 404, { message: 'Không tìm thấy lịch hẹn.', status: 404 }, null],
    ['a refusal without a message', 'GET', '/api/v1/appointments/a1', 409, { status: 409 }, /must have required property 'message'/],
    ['a literal segment before a parameter', 'GET', '/api/v1/reminders/summary', 200, { total: 1 }, /GET \/api\/v1\/reminders\/summary answered 200/],
    ['JSON where the route documents none', 'DELETE', '/api/v1/provider/staff/s1', 204, {}, /documents no JSON answer for status 204/],
    ['a path the document lacks (the route test judges those)', 'GET', '/api/v1/nowhere', 200, {}, null],
  ])('%s', (_, method, path, status, body, expected) => {
    const problem = contract.check(method, path, status, body)
    if (expected === null) expect(problem).toBeNull()
    else expect(problem).toMatch(expected)
  })
})
