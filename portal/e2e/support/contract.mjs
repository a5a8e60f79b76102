// The API document (api/openapi.yaml) as a checker of answers: which documented operation a
// request went to, and whether the JSON it got back has the documented shape for its status.
// Plain JavaScript so that the service's C++ tests can run it under node as it is
// (server/tests/contract/check.mjs); the e2e scenarios import it too.
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import Ajv2020 from 'ajv/dist/2020.js'
import { parse } from 'yaml'

export const documentPath = fileURLToPath(new URL('../../../api/openapi.yaml', import.meta.url))

const schemaBase = 'urn:ternova:api'
const methods = ['get', 'put', 'post', 'delete', 'patch']

// Component references become absolute, so that every compiled answer schema reaches the one
// registered copy of the components.
function absoluteRefs(value) {
  if (Array.isArray(value)) return value.map(absoluteRefs)
  if (value === null || typeof value !== 'object') return value
  const out = {}
  for (const [key, member] of Object.entries(value)) {
    out[key] =
      key === '$ref' && typeof member === 'string' && member.startsWith('#/components/schemas/')
        ? `${schemaBase}#/$defs/${member.slice('#/components/schemas/'.length)}`
        : absoluteRefs(member)
  }
  return out
}

function pathPattern(path) {
  const source = path.replace(/[.*+?^$()|[\]\\]/g, '\\$&').replace(/\{[^}]+\}/g, '[^/]+')
  return new RegExp(`^${source}$`)
}

export function loadContract(path = documentPath) {
  const document = parse(readFileSync(path, 'utf8'))
  const ajv = new Ajv2020({ allErrors: true, strict: true, allowUnionTypes: true })
  ajv.addSchema({ $id: schemaBase, $defs: absoluteRefs(document.components?.schemas ?? {}) })

  const operations = []
  for (const [template, item] of Object.entries(document.paths ?? {})) {
    for (const method of methods) {
      const operation = item[method]
      if (!operation) continue
      operations.push({
        method: method.toUpperCase(),
        path: template,
        outsideRouter: operation['x-outside-router'] === true,
        // Literal segments first: /reminders/summary before /reminders/{id}.
        params: (template.match(/\{/g) ?? []).length,
        pattern: pathPattern(template),
        operation,
      })
    }
  }
  operations.sort((a, b) => a.params - b.params)

  const resolveResponse = (response) => {
    const ref = response?.$ref
    if (!ref) return response
    return document.components.responses[ref.slice('#/components/responses/'.length)]
  }
  // Each answer schema is compiled once, however many routes and statuses share it.
  const compiled = new Map()
  const compile = (schema) => {
    const key = JSON.stringify(schema)
    if (!compiled.has(key)) compiled.set(key, ajv.compile(absoluteRefs(schema)))
    return compiled.get(key)
  }
  const validatorFor = (entry, status) => {
    const responses = entry.operation.responses ?? {}
    const response = resolveResponse(responses[String(status)] ?? responses.default)
    const schema = response?.content?.['application/json']?.schema
    return schema ? compile(schema) : null
  }

  return {
    operations,
    /** The documented operation a request goes to, or undefined. */
    find(method, pathname) {
      const upper = method.toUpperCase() === 'HEAD' ? 'GET' : method.toUpperCase()
      return operations.find((entry) => entry.method === upper && entry.pattern.test(pathname))
    },
    /**
     * Why a JSON answer does not match the document, or null when it does. Requests to paths
     * the document lacks are not judged here: the route test catches those.
     */
    check(method, pathname, status, body) {
      const entry = this.find(method, pathname)
      if (!entry) return null
      const validate = validatorFor(entry, status)
      if (!validate) return `${entry.method} ${entry.path} documents no JSON answer for status ${status}`
      if (validate(body)) return null
      const problems = validate.errors.map((e) => `${e.instancePath || '(answer)'} ${e.message}${
        e.params?.additionalProperty ? ` "${e.params.additionalProperty}"` : ''}`)
      const more = problems.length > 5 ? `; and ${problems.length - 5} more` : ''
      return `${entry.method} ${entry.path} answered ${status} unlike the document: ${problems.slice(0, 5).join('; ')}${more}`
    },
  }
}
