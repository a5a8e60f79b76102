export interface FirebaseSettings {
  apiKey: string
  authDomain: string
  projectId: string
  messagingSenderId: string
  appId: string
}

export interface LocaleSetting {
  code: string
  language: string
  name: string
}

export interface I18nSettings {
  defaultLocale: string
  strategy?: string
  locales: LocaleSetting[]
  detectBrowserLanguage?: { useCookie?: boolean; cookieKey?: string; redirectOn?: string } | false
}

export interface RuntimeConfig {
  apiBaseUrl: string
  googleClientId: string
  googleScriptUrl: string
  landingUrl: string
  firebase: FirebaseSettings
  fcmVapidKey: string
  ga4MeasurementId: string
  i18n: I18nSettings
}

const defaults: RuntimeConfig = {
  apiBaseUrl: '',
  googleClientId: '',
  googleScriptUrl: '',
  landingUrl: '',
  firebase: { apiKey: '', authDomain: '', projectId: '', messagingSenderId: '', appId: '' },
  fcmVapidKey: '',
  ga4MeasurementId: '',
  i18n: {
    defaultLocale: 'vi',
    locales: [
      { code: 'vi', language: 'vi-VN', name: 'Tiếng Việt' },
      { code: 'en', language: 'en-US', name: 'English' },
    ],
    detectBrowserLanguage: { useCookie: true, cookieKey: 'i18n_redirected' },
  },
}

let cached: RuntimeConfig | undefined

/**
 * The public settings the build wrote into the start page. A page without the block (unit
 * tests, a hand-opened file) runs with empty settings rather than failing to start.
 */
export function runtimeConfig(): RuntimeConfig {
  if (cached) return cached
  let parsed: Partial<RuntimeConfig> = {}
  const element = typeof document !== 'undefined' ? document.getElementById('runtime-config') : null
  if (element?.textContent) {
    try {
      parsed = JSON.parse(element.textContent) as Partial<RuntimeConfig>
    } catch (error) {
      console.error('Failed to parse runtime configuration:', error)
    }
  }
  cached = {
    ...defaults,
    ...Object.fromEntries(Object.entries(parsed).filter(([, v]) => v !== null && v !== undefined)),
    firebase: { ...defaults.firebase, ...(parsed.firebase ?? {}) },
    i18n: { ...defaults.i18n, ...(parsed.i18n ?? {}) },
  } as RuntimeConfig
  return cached
}

/** Lets tests run the portal code against settings of their choice. */
export function setRuntimeConfig(config: Partial<RuntimeConfig> | undefined) {
  cached = config === undefined ? undefined : { ...defaults, ...config }
}
