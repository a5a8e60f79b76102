import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { createConnection, createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

/**
 * Debian's python3-aiosmtpd on loopback, keeping every message it accepts in a maildir, so a
 * scenario can read what the service really sent over SMTP.
 */
export interface SmtpReceiver {
  url: string
  mailDir: string
  stop(): Promise<void>
}

async function freePort(): Promise<number> {
  const server = createServer()
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address() as { port: number }
  await new Promise((resolve) => server.close(resolve))
  return port
}

const accepts = (port: number) => new Promise<boolean>((resolve) => {
  const socket = createConnection({ host: '127.0.0.1', port })
  socket.once('connect', () => { socket.destroy(); resolve(true) })
  socket.once('error', () => resolve(false))
})

export async function startSmtpReceiver(): Promise<SmtpReceiver> {
  const port = await freePort()
  const root = mkdtempSync(join(tmpdir(), 'ternova-smtp-'))
  const mailDir = join(root, 'maildir')
  const child: ChildProcess = spawn('/usr/bin/python3',
    ['-m', 'aiosmtpd', '-n', '-l', `127.0.0.1:${port}`, '-c', 'aiosmtpd.handlers.Mailbox', mailDir],
    { stdio: ['ignore', 'inherit', 'inherit'] })
  const deadline = Date.now() + 20_000
  while (!(await accepts(port))) {
    if (child.exitCode !== null || Date.now() > deadline) throw new Error('the SMTP receiver (python3-aiosmtpd) did not start')
    await new Promise((r) => setTimeout(r, 100))
  }
  return {
    url: `smtp://127.0.0.1:${port}`,
    mailDir,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r))
        child.kill('SIGTERM')
        await exited
      }
      rmSync(root, { recursive: true, force: true })
    },
  }
}

/** A received message's recipients and its Base64 body decoded. */
function readMessage(text: string): { to: string; body: string } {
  const to = /^X-RcptTo: (.*)$/m.exec(text)?.[1]?.trim() ?? ''
  const split = text.search(/\r?\n\r?\n/)
  const body = Buffer.from(text.slice(split).replace(/\s+/g, ''), 'base64').toString('utf8')
  return { to, body }
}

/** The body of the first message received for `address`, waiting for it until the deadline. */
export async function receivedMail(mailDir: string, address: string, deadlineMs = 10_000): Promise<string> {
  const deadline = Date.now() + deadlineMs
  for (;;) {
    let names: string[] = []
    try {
      names = readdirSync(join(mailDir, 'new'))
    } catch {
      // nothing received yet
    }
    for (const name of names) {
      const message = readMessage(readFileSync(join(mailDir, 'new', name), 'utf8'))
      if (message.to.split(/,\s*/).includes(address)) return message.body
    }
    if (Date.now() > deadline) throw new Error(`no e-mail reached ${address} within ${deadlineMs} ms`)
    await new Promise((r) => setTimeout(r, 100))
  }
}
