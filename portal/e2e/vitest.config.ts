import { defineConfig } from 'vitest/config'
import { fileURLToPath } from 'node:url'

// End-to-end scenarios: one freshly seeded reference service for the whole run, Debian's
// Chromium driven by playwright-core, files one after another (the machine has two cores).
export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: {
    include: ['e2e/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['e2e/support/globalSetup.ts'],
    // Every JSON answer a scenario or its pages receive is checked against api/openapi.yaml.
    setupFiles: ['e2e/support/answersSetup.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
})
