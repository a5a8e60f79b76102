import { fileURLToPath, pathToFileURL } from 'node:url'

const portal = fileURLToPath(new URL('../../portal', import.meta.url))
// The bench page lives outside the portal, so its tools and packages come from the portal's.
const { default: vue } = await import(pathToFileURL(`${portal}/node_modules/@vitejs/plugin-vue/dist/index.mjs`).href)

export default {
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: './',
  logLevel: 'error',
  plugins: [vue()],
  resolve: {
    alias: [
      { find: /^@\//, replacement: `${portal}/` },
      { find: /^(vue|@fullcalendar\/vue3)(\/.*)?$/, replacement: `${portal}/node_modules/$1$2` },
    ],
  },
}
