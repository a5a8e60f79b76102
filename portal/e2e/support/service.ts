import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

/** The build folder: TERNOVA_BUILD when the test runner sets it, else ../build. */
export const buildDir = resolve(process.env.TERNOVA_BUILD ?? fileURLToPath(new URL('../../../build', import.meta.url)))

export interface RunningService {
  baseUrl: string
  port: number
  dataDir: string
  process: ChildProcess
  stop(): Promise<void>
}

async function waitForPort(baseUrl: string, child: ChildProcess, deadlineMs: number) {
  const deadline = Date.now() + deadlineMs
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`service exited with ${child.exitCode}`)
    try {
      const response = await fetch(`${baseUrl}/api/v1/health`)
      if (response.ok) return
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100))
  }
  throw new Error(`service at ${baseUrl} did not answer within ${deadlineMs} ms`)
}

/**
 * Starts the reference clinic service on 127.0.0.1:port with a new temporary data folder,
 * the demo clinic and the development identity provider, serving the portal's build output.
 */
export async function startService(options: { port: number; dataDir?: string; extraArgs?: string[] }): Promise<RunningService> {
  const dataDir = options.dataDir ?? mkdtempSync(join(tmpdir(), 'ternova-e2e-'))
  const args = ['--port', String(options.port), '--data', dataDir, '--seed', 'demo', '--dev-identity',
    '--portal', join(buildDir, 'portal'), ...(options.extraArgs ?? [])]
  const child = spawn(join(buildDir, 'bin', 'ternova-service'), args, { stdio: ['ignore', 'inherit', 'inherit'] })
  const baseUrl = `http://127.0.0.1:${options.port}`
  await waitForPort(baseUrl, child, 20_000)
  return {
    baseUrl,
    port: options.port,
    dataDir,
    process: child,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r))
        child.kill('SIGTERM')
        await exited
      }
      if (!options.dataDir) rmSync(dataDir, { recursive: true, force: true })
    },
  }
}
