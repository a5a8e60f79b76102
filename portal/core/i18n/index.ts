import { ref } from 'vue'
import { runtimeConfig } from '@/core/config/runtimeConfig'
import vi from './vi'
import en from './en'

export type LocaleCode = 'vi' | 'en'

type Tree = { [key: string]: string | Tree }

const catalogs: Record<LocaleCode, Tree> = { vi, en }
const localeCodes = Object.keys(catalogs) as LocaleCode[]

export const cookieName = 'i18n_redirected'

const current = ref<LocaleCode>('vi')

function isLocale(code: unknown): code is LocaleCode {
  return typeof code === 'string' && (localeCodes as string[]).includes(code)
}

/**
 * Picks a locale from the browser's preferred languages: an exact match scores
 * 1 − position/length, a match on the base language 0.999 − position/length, best wins.
 */
export function localeFromLanguages(languages: readonly string[]): LocaleCode | undefined {
  let best: { code: LocaleCode; score: number } | undefined
  for (const code of localeCodes) {
    const exact = languages.findIndex((entry) => entry.toLowerCase() === code)
    const base = languages.findIndex((entry) => entry.split('-')[0].toLowerCase() === code)
    const scores = [
      exact >= 0 ? 1 - exact / languages.length : -1,
      base >= 0 ? 0.999 - base / languages.length : -1,
    ]
    const score = Math.max(...scores)
    if (score >= 0 && (!best || score > best.score)) best = { code, score }
  }
  return best?.code
}

export function readCookie(cookieText: string, name: string): string | undefined {
  for (const part of cookieText.split(';')) {
    const [key, ...rest] = part.trim().split('=')
    if (key === name) return decodeURIComponent(rest.join('='))
  }
  return undefined
}

/** The locale a start with this cookie text and these browser languages uses. */
export function chooseLocale(cookieText: string, languages: readonly string[], fallback: string = 'vi'): LocaleCode {
  const stored = readCookie(cookieText, cookieName)
  if (isLocale(stored)) return stored
  return localeFromLanguages(languages) ?? (isLocale(fallback) ? fallback : 'vi')
}

/** Chooses the locale once at start and remembers it in the locale cookie. */
export function startLocale(): LocaleCode {
  const languages = navigator.languages?.length ? navigator.languages : [navigator.language].filter(Boolean)
  const code = chooseLocale(document.cookie, languages, runtimeConfig().i18n.defaultLocale)
  document.cookie = `${cookieName}=${code}; path=/; max-age=${365 * 24 * 60 * 60}; samesite=lax`
  current.value = code
  return code
}

export function locale(): LocaleCode {
  return current.value
}

/** For tests and for the start-up code only: the portal offers no way to change it later. */
export function setLocale(code: LocaleCode) {
  current.value = code
}

function lookup(tree: Tree, key: string): string | undefined {
  let node: string | Tree | undefined = tree
  for (const part of key.split('.')) {
    if (typeof node !== 'object' || node === null) return undefined
    node = node[part]
  }
  return typeof node === 'string' ? node : undefined
}

/** The text of a catalog key in the current locale, else in English, else the key itself. */
export function t(key: string): string {
  return lookup(catalogs[current.value], key) ?? lookup(catalogs.en, key) ?? key
}

export function catalogKeys(code: LocaleCode): string[] {
  const keys: string[] = []
  const walk = (tree: Tree, prefix: string) => {
    for (const [name, value] of Object.entries(tree)) {
      if (typeof value === 'string') keys.push(prefix + name)
      else walk(value, `${prefix}${name}.`)
    }
  }
  walk(catalogs[code], '')
  return keys
}
