// Sums what a browser loads before the sign-in screen can draw: the entry chunk and its static
// imports, plus the sign-in screen's lazy chunk and its static imports, each Brotli-compressed.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { brotliCompressSync, constants } from 'node:zlib'

const budgetBytes = 60 * 1024
const heavyLibraries = ['@fullcalendar', '@tiptap', 'prosemirror', 'firebase', 'marked', 'qrcode', 'dompurify', '@stomp', 'temporal-polyfill']

const outDir = process.argv[2]
const manifest = JSON.parse(readFileSync(join(outDir, '.vite', 'manifest.json'), 'utf8'))

function collect(key, files) {
  const chunk = manifest[key]
  if (!chunk || files.has(chunk.file)) return
  files.add(chunk.file)
  for (const imported of chunk.imports ?? []) collect(imported, files)
}

const entryKey = Object.keys(manifest).find((key) => manifest[key].isEntry)
const loginKey = Object.keys(manifest).find((key) => key.endsWith('core/session/LoginScreen.vue'))
if (!entryKey || !loginKey) throw new Error('entry or sign-in chunk missing from the manifest')

const files = new Set()
collect(entryKey, files)
collect(loginKey, files)

let raw = 0
let brotli = 0
for (const file of files) {
  const bytes = readFileSync(join(outDir, file))
  raw += bytes.length
  brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length
}

// The source maps name every module a chunk carries, so a heavy library cannot hide in one.
const heavyFound = heavyLibraries.filter((name) => [...files].some((file) => {
  const sources = JSON.parse(readFileSync(join(outDir, `${file}.map`), 'utf8')).sources ?? []
  return sources.some((source) => source.includes(`node_modules/${name}/`))
}))

const kb = (n) => (n / 1024).toFixed(1)
console.log(`sign-in route initial JS: ${files.size} files, ${kb(raw)} KB raw, ${kb(brotli)} KB Brotli`)
console.log(`budget ${kb(budgetBytes)} KB Brotli: ${(brotli / budgetBytes * 100).toFixed(0)}% used (ratio ${(brotli / budgetBytes).toFixed(2)})`)
if (heavyFound.length) console.log(`heavy libraries in the initial chunks: ${heavyFound.join(', ')}`)
if (brotli > budgetBytes || heavyFound.length) {
  console.log('FAIL: over budget')
  process.exit(1)
}
console.log('OK: within budget')
