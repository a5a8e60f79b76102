import { afterEach, describe, expect, it } from 'vitest'
import { openBrowser, portalUrl, type BrowserSession } from './support/browser'
import { inviteStaff, signInAs } from './support/factories'
import { chooseGoogleAccount, demoAccounts, devIdToken, signedInBrowser, skipTours, storedSession } from './support/session'

let session: BrowserSession | undefined

afterEach(async () => {
  await session?.close()
  session = undefined
})

describe('signing in and out', () => {
  it('a browser sign-in opens the overview in the frame with the menu and the clinic card', async () => {
    session = await signedInBrowser(demoAccounts.vet)
    const { page } = session
    expect(new URL(page.url()).pathname).toBe('/')
    await page.getByText('Đăng nhập thành công!').waitFor()
    await page.getByTestId('page-title').filter({ hasText: 'Tổng quan' }).waitFor()
    const menu = page.getByRole('navigation').getByRole('link')
    expect(await menu.allTextContents()).toEqual([
      'Tổng quan', 'Lịch hẹn', 'Nhắc lịch', 'Khách hàng & Thú cưng', 'Tra cứu bệnh án', 'Tin nhắn', 'Đánh giá', 'Cẩm nang',
      'Cài đặt dịch vụ', 'Kho vật tư', 'Báo cáo', 'Cài đặt phòng khám',
    ].map((label) => expect.stringContaining(label)))
    await page.getByTestId('clinic-name').filter({ hasText: 'Phòng khám Thú y Ánh Dương' }).waitFor()
    expect(await page.getByTestId('clinic-switcher').count()).toBe(0)
    const stored = await storedSession(page)
    expect(stored.token).toBeTruthy()
    expect(stored.providerId).toBe('0b7f3c1e-5a2d-4e8f-9c61-3d2a7e4b1f01')
  })

  it('inside the desktop shell the button signs in through google_login, and a failure is shown', async () => {
    session = await openBrowser()
    await skipTours(session.browser)
    const { page } = session
    const idToken = await devIdToken(demoAccounts.vet)
    // The shell's bridge as the page sees it: one command, answering the ID token or a text.
    await session.browser.addInitScript((token: string) => {
      const calls: unknown[] = []
      Object.assign(window, {
        isDesktopShell: true,
        bridgeCalls: calls,
        desktopBridge: {
          invoke: (command: string, args: unknown) => {
            calls.push([command, args])
            return calls.length === 1 ? Promise.reject('Đăng nhập Google bị huỷ') : Promise.resolve(token)
          },
        },
      })
    }, idToken)
    await page.goto(`${portalUrl}/login`)
    const button = page.getByRole('button', { name: 'Đăng nhập bằng Google' })
    await button.click()
    await page.getByText('Đăng nhập Google bị huỷ').waitFor()
    await button.click()
    await page.waitForURL(`${portalUrl}/`)
    await page.getByTestId('clinic-name').filter({ hasText: 'Phòng khám Thú y Ánh Dương' }).waitFor()
    expect(await page.evaluate(() => (window as unknown as { bridgeCalls: unknown[] }).bridgeCalls)).toEqual([
      ['google_login', {}], ['google_login', {}],
    ])
    expect(await page.locator('script[data-google-sign-in]').count()).toBe(0)
  })

  it('a protected link opened signed out returns there after sign-in; sign-out clears the session', async () => {
    session = await openBrowser()
    await skipTours(session.browser)
    const { page } = session
    await page.goto(`${portalUrl}/customers?x=1`)
    await page.waitForURL((url) => url.pathname === '/login')
    expect(new URL(page.url()).searchParams.get('redirect')).toBe('/customers?x=1')
    await page.getByRole('heading', { name: 'Đăng nhập' }).waitFor()
    await chooseGoogleAccount(page, demoAccounts.receptionist)
    await page.waitForURL(`${portalUrl}/customers?x=1`)
    await page.getByTestId('page-title').filter({ hasText: 'Khách hàng & Thú cưng' }).waitFor()

    await page.evaluate(() => sessionStorage.setItem('filters:v2:customers', '{"search":"Milu"}'))
    await page.getByTestId('user-menu').click()
    await page.getByRole('menuitem', { name: 'Đăng xuất' }).click()
    await page.waitForURL((url) => url.pathname === '/login')
    expect(await storedSession(page)).toEqual({ token: null, refreshToken: null, user: null, providerId: null })
    expect(await page.evaluate(() => sessionStorage.getItem('filters:v2:customers'))).toBeNull()
    await page.goto(`${portalUrl}/records`)
    await page.waitForURL((url) => url.pathname === '/login')
  })

  it('stays signed in across a restart of the page and renews an expired access token unnoticed', async () => {
    session = await signedInBrowser(demoAccounts.staff, '/records')
    const { page } = session
    const before = await storedSession(page)
    // An access token the server no longer accepts: the next request answers 401 and the
    // client renews the pair once, then repeats the request.
    await page.evaluate(() => localStorage.setItem('auth_token', 'expired-access-token'))
    await page.reload()
    await page.getByTestId('page-title').filter({ hasText: 'Tra cứu bệnh án' }).waitFor()
    expect(new URL(page.url()).pathname).toBe('/records')
    const after = await storedSession(page)
    expect(after.token).not.toBe('expired-access-token')
    expect(after.token).toBeTruthy()
    expect(after.refreshToken).not.toBe(before.refreshToken)
    expect(JSON.parse(after.user!).email).toBe(demoAccounts.staff)
  })
})

describe('clinics and invitations', () => {
  it('switching the clinic reloads the portal working in the other clinic', async () => {
    session = await signedInBrowser(demoAccounts.owner)
    const { page } = session
    const switcher = page.getByTestId('clinic-switcher')
    await switcher.getByText('Phòng khám Thú y Ánh Dương').waitFor()
    await switcher.getByRole('button').first().click()
    const options = switcher.getByRole('option')
    expect(await options.count()).toBe(2)
    const other = options.filter({ hasNotText: 'Phòng khám Thú y Ánh Dương' })
    const otherName = (await other.textContent())!.trim()
    await Promise.all([page.waitForEvent('load'), other.click()])
    await page.getByTestId('clinic-name').filter({ hasText: otherName }).waitFor()
    expect((await storedSession(page)).providerId).toBe('0b7f3c1e-5a2d-4e8f-9c61-3d2a7e4b1f02')
  })

  it('the pending invitation opened signed out is accepted by its new staff member', async () => {
    const owner = await signInAs('owner')
    const invite = await inviteStaff(owner, { staffRole: 'STAFF' })
    session = await openBrowser()
    await skipTours(session.browser)
    const { page } = session
    await page.goto(`${portalUrl}/invite/${invite.token}`)
    await page.getByRole('heading', { name: 'Lời mời tham gia' }).waitFor()
    await page.getByText(owner.providerName).waitFor()
    await page.getByText('Nhân viên').first().waitFor()
    await page.getByText(`Đăng nhập bằng Google (${invite.email}) để chấp nhận.`).waitFor()
    await chooseGoogleAccount(page, invite.email)
    await page.getByText('Đã tham gia phòng khám thành công!').waitFor()
    await page.waitForURL(`${portalUrl}/`)
    await page.getByTestId('clinic-name').filter({ hasText: owner.providerName }).waitFor()
    expect(JSON.parse((await storedSession(page)).user!).email).toBe(invite.email)

    await page.getByTestId('user-menu').click()
    await page.getByRole('menuitem', { name: 'Đăng xuất' }).click()
    await page.goto(`${portalUrl}/invite/${invite.token}`)
    await page.getByRole('heading', { name: 'Lời mời không còn hiệu lực' }).waitFor()
  })

  it('an unknown path shows the not-found screen', async () => {
    session = await signedInBrowser(demoAccounts.vet)
    const { page } = session
    await page.goto(`${portalUrl}/no-such-screen`)
    await page.getByText('404').waitFor()
    await page.getByRole('link', { name: 'Go back home' }).click()
    await page.waitForURL(`${portalUrl}/`)
  })
})
