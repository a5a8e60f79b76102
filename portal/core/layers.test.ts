import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

const self = fileURLToPath(import.meta.url)
const portal = resolve(dirname(self), '..')

function sourceFiles(folder: string): string[] {
  return readdirSync(join(portal, folder), { recursive: true, encoding: 'utf8' })
    .filter((name) => /\.(ts|vue)$/.test(name))
    .map((name) => join(folder, name))
    // This file's examples below are texts, not imports.
    .filter((file) => join(portal, file) !== self)
}

// Static imports, re-exports and dynamic imports alike.
const specifierPattern = /(?:\bfrom\s*|\bimport\s*\(?\s*)['"]([^'"]+)['"]/g

/** The portal folder an import lands in ("core/…"), for `@/` and relative paths; null for packages. */
function target(file: string, specifier: string): string | null {
  if (specifier.startsWith('@/')) return specifier.slice(2)
  if (specifier.startsWith('.')) return relative(portal, resolve(portal, dirname(file), specifier))
  return null
}

/** Every import of a file under `folder` that lands in one of `forbidden`, as "file → specifier". */
function crossings(folder: string, forbidden: string[]): string[] {
  return sourceFiles(folder).flatMap((file) => {
    const text = readFileSync(join(portal, file), 'utf8')
    return [...text.matchAll(specifierPattern)]
      .map((match) => match[1]!)
      .filter((specifier) => forbidden.some((layer) => target(file, specifier)?.startsWith(`${layer}/`)))
      .map((specifier) => `${file} → ${specifier}`)
  })
}

describe('portal layers', () => {
  it('finds an import into a forbidden folder, by alias or by relative path', () => {
    expect(target('controls/AppPopup.vue', '@/core/i18n')).toBe('core/i18n')
    expect(target('controls/AppPopup.vue', '../core/i18n')).toBe('core/i18n')
    expect(target('controls/AppPopup.vue', './popupStack')).toBe('controls/popupStack')
    expect(target('controls/AppPopup.vue', 'vue')).toBeNull()
    expect([...`import { t } from '@/core/i18n'\nconst x = import("../screens/A.vue")`.matchAll(specifierPattern)].map((m) => m[1]))
      .toEqual(['@/core/i18n', '../screens/A.vue'])
  })

  it('controls build on nothing of the portal: no import of core or screens', () => {
    expect(crossings('controls', ['core', 'screens'])).toEqual([])
  })

  it('core never imports a screen', () => {
    expect(crossings('core', ['screens'])).toEqual([])
  })
})
