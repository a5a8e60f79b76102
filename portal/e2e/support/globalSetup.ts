import { mkdtempSync, rmSync } from 'node:fs'
import { createServer, type Server } from 'node:http'
import type { AddressInfo } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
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
    /** Loopback address that restarts the shared service (see support/sharedService.ts). */
    serviceControl: string
  }
}

let service: RunningService | undefined
let smtp: SmtpReceiver | undefined
let control: Server | undefined
let dataDir: string | undefined

/**
 * The shared service stays a child of this process even when a scenario restarts it, so it is
 * stopped with the run whatever becomes of the scenario. A restart keeps the data folder and
 * the mail settings and adds the options the scenario asks for (none: as started).
 */
async function restart(extraArgs: string[]) {
  await service?.stop()
  service = undefined
  // Reminders go out only when a scenario asks for a pass (reminderPass), never in the middle of one.
  service = await startService({
    port: sharedPort, dataDir,
    extraArgs: ['--smtp-url', smtp!.url, '--smtp-from', 'no-reply@ternova.local', '--reminder-interval', '0', ...extraArgs],
  })
}

function startControl(): Promise<string> {
  control = createServer((request, response) => {
    let body = ''
    request.on('data', (chunk) => { body += chunk })
    request.on('end', () => {
      const answer = (status: number, text: string) => response.writeHead(status, { 'content-type': 'text/plain' }).end(text)
      let extraArgs: unknown
      try {
        extraArgs = (JSON.parse(body) as { extraArgs?: unknown }).extraArgs ?? []
      } catch {
        extraArgs = null
      }
      if (request.method !== 'POST' || request.url !== '/restart' || !Array.isArray(extraArgs) || !extraArgs.every((a) => typeof a === 'string')) {
        answer(400, 'POST /restart {"extraArgs": [strings]}')
        return
      }
      restart(extraArgs).then(() => answer(200, 'restarted'), (error: unknown) => answer(500, String(error)))
    })
  })
  return new Promise((resolve) => {
    control!.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${(control!.address() as AddressInfo).port}`))
  })
}

export async function setup(project: TestProject) {
  smtp = await startSmtpReceiver()
  dataDir = mkdtempSync(join(tmpdir(), 'ternova-e2e-'))
  await restart([])
  project.provide('mailDir', smtp.mailDir)
  project.provide('serviceDataDir', dataDir)
  project.provide('serviceControl', await startControl())
}

export async function teardown() {
  control?.close()
  await service?.stop()
  await smtp?.stop()
  if (dataDir) rmSync(dataDir, { recursive: true, force: true })
}
