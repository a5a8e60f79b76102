import type { TestProject } from 'vitest/node'
import { startService, type RunningService } from './service'

/** The portal's demo profile talks to 127.0.0.1:8080, so the shared service runs there. */
export const sharedPort = 8080

declare module 'vitest' {
  export interface ProvidedContext {
    /** The shared service's data folder, for the factories that have no API to write through yet. */
    serviceDataDir: string
  }
}

let service: RunningService | undefined

export async function setup(project: TestProject) {
  service = await startService({ port: sharedPort })
  project.provide('serviceDataDir', service.dataDir)
}

export async function teardown() {
  await service?.stop()
}
