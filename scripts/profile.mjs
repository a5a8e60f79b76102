// Reads a build profile from config/profiles/NAME.json and fills `${VAR}` placeholders
// from the build environment, so that release secrets never live in the repository.
// Used by the portal build (imported) and by the C++ build (run: prints the resolved JSON).
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const root = join(dirname(fileURLToPath(import.meta.url)), '..')

export function loadProfile(name = process.env.TERNOVA_PROFILE || 'demo') {
  if (!/^[a-z0-9-]+$/.test(name)) throw new Error(`invalid profile name: ${name}`)
  const text = readFileSync(join(root, 'config', 'profiles', `${name}.json`), 'utf8')
  const missing = []
  const resolved = text.replace(/\$\{([A-Z0-9_]+)\}/g, (_, variable) => {
    const value = process.env[variable]
    if (value === undefined || value === '') {
      missing.push(variable)
      return ''
    }
    return JSON.stringify(value).slice(1, -1)
  })
  if (missing.length > 0) {
    throw new Error(`profile ${name} needs these build variables: ${missing.join(', ')}`)
  }
  return JSON.parse(resolved)
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    process.stdout.write(JSON.stringify(loadProfile(process.argv[2]), null, 2) + '\n')
  } catch (error) {
    process.stderr.write(`${error.message}\n`)
    process.exit(1)
  }
}
