import { afterEach, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { openBrowser, portalUrl, type BrowserSession } from './support/browser'
import { addStaffMember, createService, setWorkingHours, signInAs, unique, type ApiSession } from './support/factories'
import { chooseGoogleAccount, demoAccounts, signedInBrowser, skipTours } from './support/session'

const sessions: BrowserSession[] = []

afterEach(async () => {
  await Promise.all(sessions.splice(0).map((s) => s.close()))
})

async function open(email: string, path: string) {
  const session = await signedInBrowser(email, path)
  sessions.push(session)
  return session
}


async function pickTime(page: Page, name: string, hour: string, minute: string) {
  await page.locator(`button[name="${name}"]`).click()
  const panel = page.getByRole('dialog', { name: 'Chọn giờ' })
  await panel.locator(`[data-column="hour"] [data-value="${hour}"]`).click()
  await panel.locator(`[data-column="minute"] [data-value="${minute}"]`).click()
  await page.getByRole('heading', { name: 'Giờ làm việc' }).click()
  await panel.waitFor({ state: 'detached' })
}

const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).first().waitFor()

describe('clinic settings', () => {
  it('the owner changes the hours, a price and a service switch, and a new vet joins through the invitation link', async () => {
    const owner: ApiSession = await signInAs('owner')
    await setWorkingHours(owner)
    const service = await createService(owner, { price: 80_000 })
    const newcomer = `${unique('moi.')}@example.vn`
    const { page, browser } = await open(demoAccounts.owner, '/settings')
    await browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: portalUrl })
    await page.getByRole('heading', { name: 'Thông tin phòng khám' }).waitFor()
    expect(await page.locator('input[name="name"]').inputValue()).toBe(owner.providerName)

    // Hours: an impossible lunch is refused before anything is sent, then Saturday closes earlier.
    const saturday = page.locator('tr[data-day="6"]')
    await pickTime(page, 'lunchEnd-6', '11', '00')
    await saturday.getByText('Giờ kết thúc nghỉ trưa phải sau giờ bắt đầu').waitFor()
    await page.getByRole('button', { name: 'Lưu giờ làm việc' }).click()
    await toast(page, 'Vui lòng kiểm tra lại giờ làm việc, giờ đóng cửa phải sau giờ mở cửa và giờ nghỉ trưa phải hợp lệ')
    await pickTime(page, 'lunchEnd-6', '13', '00')
    await pickTime(page, 'closeTime-6', '16', '30')
    expect(await page.locator('tr[data-day="7"]').textContent()).toContain('Đóng cửa')
    await page.getByRole('button', { name: 'Lưu giờ làm việc' }).click()
    await toast(page, 'Đã lưu giờ làm việc')
    const provider = await owner.request<{ workingHoursSchedule: { dayOfWeek: number; closeTime: string; lunchStart: string }[] }>('GET', '/api/v1/provider')
    expect(provider.workingHoursSchedule.find((d) => d.dayOfWeek === 6)).toMatchObject({ closeTime: '16:30', lunchStart: '12:00' })

    // Staff: invite a vet, copy the link.
    await page.getByRole('button', { name: 'Mời nhân viên' }).click()
    const dialog = page.getByRole('dialog', { name: 'Mời nhân viên' })
    await dialog.getByRole('button', { name: 'Gửi lời mời' }).click()
    await dialog.getByText('Vui lòng nhập email').waitFor()
    await dialog.getByLabel('Email').fill(`  ${newcomer} `)
    await dialog.getByLabel('Vai trò').click()
    await page.getByRole('option', { name: 'Bác sĩ (Vet)' }).click()
    await dialog.getByRole('button', { name: 'Gửi lời mời' }).click()
    await toast(page, 'Đã gửi lời mời qua email')
    const pending = page.locator(`[data-invite="${newcomer}"]`)
    await pending.getByText(/^Bác sĩ \(Vet\) · Hết hạn .*\d{4}/).waitFor()
    await pending.getByRole('button', { name: 'Copy link mời (gửi tay nếu email chưa gửi được)' }).click()
    await toast(page, 'Đã copy link mời — gửi cho nhân viên qua Zalo/SMS nếu email chưa nhận được')
    const link = await page.evaluate(() => navigator.clipboard.readText())
    expect(link).toMatch(new RegExp(`^${portalUrl}/invite/[A-Za-z0-9_-]{20,}$`))

    // The invited person opens the link signed out and accepts it with the invited account.
    const invited = await openBrowser()
    sessions.push(invited)
    await skipTours(invited.browser)
    await invited.page.goto(link)
    await invited.page.getByText('Lời mời tham gia').waitFor()
    await invited.page.getByText(newcomer, { exact: false }).first().waitFor()
    await chooseGoogleAccount(invited.page, newcomer)
    await invited.page.getByText('Đã tham gia phòng khám thành công!').waitFor()
    await invited.page.waitForURL(`${portalUrl}/`)

    await page.reload()
    const row = page.getByTestId('staff-table').locator('tr', { hasText: newcomer })
    await row.waitFor()
    expect(await row.locator('[aria-haspopup="listbox"]').textContent()).toContain('Bác sĩ (Vet)')
    expect(await page.locator(`[data-invite="${newcomer}"]`).count()).toBe(0)

    // Services: a new price, then the switch off and on again.
    await page.goto(`${portalUrl}/services`)
    const recheck = page.getByTestId('service-table').locator('tr', { hasText: service.name })
    await recheck.getByText('80.000đ').waitFor()
    await recheck.getByRole('button', { name: 'Chỉnh sửa' }).click()
    const configure = page.getByRole('dialog', { name: 'Chỉnh sửa dịch vụ' })
    await configure.getByLabel('Giá (đ)').fill('95000')
    expect(await configure.getByLabel('Giá (đ)').inputValue()).toBe('95.000')
    await configure.getByRole('button', { name: 'Lưu' }).click()
    await toast(page, 'Cập nhật dịch vụ thành công')
    await recheck.getByText('95.000đ').waitFor()

    const statusSwitch = recheck.getByRole('switch')
    await statusSwitch.click()
    await toast(page, 'Đã tắt dịch vụ')
    expect(await statusSwitch.getAttribute('aria-checked')).toBe('false')
    await statusSwitch.click()
    await toast(page, 'Đã bật dịch vụ')
    const services = await owner.request<{ name: string; price: number; isActive: boolean }[]>('GET', '/api/v1/provider/services')
    expect(services.find((s) => s.name === service.name)).toMatchObject({ price: 95000, isActive: true })
  })

  it('a receptionist reads the settings and services without ways to change them', async () => {
    const owner = await signInAs('owner')
    const vet = await addStaffMember(owner, 'VET')
    const service = await createService(owner)
    const { page } = await open(demoAccounts.receptionist, '/settings')
    const table = page.getByTestId('staff-table')
    const vetRow = table.locator('tr', { hasText: vet.email })
    await vetRow.getByText('Bác sĩ (Vet)').waitFor()
    expect(await table.locator('[aria-haspopup="listbox"]').count()).toBe(0)
    await table.getByText('Chủ phòng khám (Owner)').waitFor()
    expect(await page.getByRole('button', { name: 'Mời nhân viên' }).count()).toBe(0)
    expect(await table.getByText('Hành động').count()).toBe(0)
    expect(await page.getByRole('button', { name: /^Lưu/ }).count()).toBe(0)
    expect(await page.locator('input[name="name"]').isDisabled()).toBe(true)

    await page.goto(`${portalUrl}/services`)
    await page.getByTestId('service-table').getByText(service.name).waitFor()
    expect(await page.getByRole('button', { name: 'Thêm dịch vụ' }).count()).toBe(0)
    expect(await page.getByTestId('service-table').getByRole('switch').first().isDisabled()).toBe(true)
  })
})
