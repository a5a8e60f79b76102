import { afterEach, describe, expect, inject, it } from 'vitest'
import { portalUrl, type BrowserSession } from './support/browser'
import { signInAs } from './support/factories'
import { demoAccounts, signedInBrowser } from './support/session'
import { receivedMail } from './support/smtp'

const sessions: BrowserSession[] = []
afterEach(async () => {
  await Promise.all(sessions.splice(0).map((s) => s.close()))
})

describe('staff invitations by e-mail', () => {
  it('an invitation reaches the SMTP receiver with the link the owner could copy, and only then is it called e-mailed', async () => {
    const email = `trust.invite.${Date.now()}@demo.test`
    const session = await signedInBrowser(demoAccounts.owner, '/settings')
    sessions.push(session)
    const { page } = session
    await page.getByRole('button', { name: 'Mời nhân viên' }).click()
    const dialog = page.getByRole('dialog', { name: 'Mời nhân viên' })
    await dialog.getByLabel('Email').fill(email)
    await dialog.getByRole('button', { name: 'Gửi lời mời' }).click()
    await page.getByText('Đã gửi lời mời qua email', { exact: true }).first().waitFor()

    const owner = await signInAs('owner')
    const invites = await owner.request<{ email: string; token: string }[]>('GET', '/api/v1/provider/staff/invites')
    const token = invites.find((invite) => invite.email === email)?.token
    expect(token).toBeTruthy()

    const body = await receivedMail(inject('mailDir'), email)
    expect(body).toContain('với vai trò Nhân viên')
    expect(body).toContain(`${portalUrl}/invite/${token}`)
  })
})
