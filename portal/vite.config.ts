import { defineConfig, type Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'
import { fileURLToPath } from 'node:url'
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
// @ts-expect-error plain ES module shared with the C++ build
import { loadProfile } from '../scripts/profile.mjs'

/** Route folders that get their own copy of the single-page shell in the build output. */
const routeFolders = [
  'login', 'appointments', 'care-guides', 'customers', 'inventory', 'messages', 'records',
  'records/new', 'reminders', 'reports', 'reviews', 'services', 'settings', 'user-settings',
]

/** The public runtime configuration carried by every page; nothing secret goes in here. */
function runtimeConfig(profile: Record<string, unknown>) {
  const keys = ['apiBaseUrl', 'googleClientId', 'googleScriptUrl', 'landingUrl', 'firebase',
    'fcmVapidKey', 'ga4MeasurementId', 'i18n']
  return Object.fromEntries(keys.map((key) => [key, profile[key]]))
}

function escapeForScript(json: string) {
  return json.replace(/</g, '\\u003c')
}

function singlePageShell(profile: Record<string, unknown>): Plugin {
  return {
    name: 'ternova-single-page-shell',
    transformIndexHtml: {
      order: 'pre',
      handler(html) {
        const config = escapeForScript(JSON.stringify(runtimeConfig(profile)))
        return html.replace('<!--runtime-config-->',
          `<script id="runtime-config" type="application/json">${config}</script>`)
      },
    },
    writeBundle(options) {
      const outDir = options.dir
      if (!outDir) return
      const page = readFileSync(join(outDir, 'index.html'))
      for (const name of ['200.html', '404.html', ...routeFolders.map((f) => `${f}/index.html`)]) {
        mkdirSync(dirname(join(outDir, name)), { recursive: true })
        writeFileSync(join(outDir, name), page)
      }
    },
  }
}

/**
 * The push service worker loads the push client's compatibility build from the portal's own
 * origin: the copy npm installed (pinned with the page's client), never a vendor's network.
 */
function pushWorkerScripts(): Plugin {
  const files = ['firebase-app-compat.js', 'firebase-messaging-compat.js']
  return {
    name: 'ternova-push-worker-scripts',
    writeBundle(options) {
      if (!options.dir) return
      mkdirSync(join(options.dir, 'firebase-sdk'), { recursive: true })
      for (const file of files) {
        copyFileSync(fileURLToPath(new URL(`node_modules/firebase/${file}`, import.meta.url)), join(options.dir, 'firebase-sdk', file))
      }
    },
  }
}

export default defineConfig(() => {
  const profile = loadProfile()
  return {
    root: fileURLToPath(new URL('.', import.meta.url)),
    publicDir: 'static',
    plugins: [vue(), tailwindcss(), singlePageShell(profile), pushWorkerScripts()],
    resolve: {
      alias: { '@': fileURLToPath(new URL('.', import.meta.url)) },
    },
    server: { port: 3002, strictPort: true },
    build: {
      outDir: '../build/portal',
      emptyOutDir: true,
      assetsDir: 'assets',
    },
    test: {
      environment: 'jsdom',
      include: ['core/**/*.test.ts', 'controls/**/*.test.ts', 'screens/**/*.test.ts'],
    },
  }
})
