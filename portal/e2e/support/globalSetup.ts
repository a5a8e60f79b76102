import type { TestProject } from 'vitest/node'
import { startService, type RunningService } from './service'
import { startSmtpReceiver, type SmtpReceiver } from './smtp'

/** The portal's demo profile talks to 127.0.0.1:8080, so the shared service runs there. */
export const sharedPort = 8080

declare module 'vitest' {
  export interface ProvidedContext {
    /** Where the shared service's e-mails arrive (a maildir of the loopback SMTP receiver). */
    mailDir: string
    /** The shared service's data folder, for the factories that have no API to write through yet. */
    serviceDataDir: string
  }
}

let service: RunningService | undefined
let smtp: SmtpReceiver | undefined

export async function setup(project: TestProject) {
  smtp = await startSmtpReceiver()
  // Reminders go out only when a scenario asks for a pass (reminderPass), never in the middle of one.
  service = await startService({
    port: sharedPort,
    extraArgs: ['--smtp-url', smtp.url, '--smtp-from', 'no-reply@ternova.local', '--reminder-interval', '0'],
  })
  project.provide('mailDir', smtp.mailDir)
  project.provide('serviceDataDir', service.dataDir)
}

export async function teardown() {
  await service?.stop()
  await smtp?.stop()
}
