import { startService, type RunningService } from './service'

/** The portal's demo profile talks to 127.0.0.1:8080, so the shared service runs there. */
export const sharedPort = 8080

let service: RunningService | undefined

export async function setup() {
  service = await startService({ port: sharedPort })
}

export async function teardown() {
  await service?.stop()
}
