import { afterEach, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import type { BrowserSession } from './support/browser'
import { createCustomer, signInAs, unique } from './support/factories'
import { demoAccounts, signedInBrowser } from './support/session'

const sessions: BrowserSession[] = []

afterEach(async () => {
  await Promise.all(sessions.splice(0).map((s) => s.close()))
})

const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).first().waitFor()
const two = (n: number) => String(n).padStart(2, '0')
const dayLabel = (d: Date) => `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}`

interface SavedReminder { id: string; channels: string[]; dueDate: string; status: string; title: string }

describe('reminders', () => {
  it('creates a reminder for a pet, sends it on its channels, shows the send history and cancels it', async () => {
    const owner = await signInAs('owner')
    const petName = unique('Bé Nhắc ')
    const customer = await createCustomer(owner, { pets: [{ name: petName }] })
    const session = await signedInBrowser(demoAccounts.owner, '/reminders')
    sessions.push(session)
    const { page } = session

    await page.getByRole('button', { name: 'Tạo nhắc lịch' }).click()
    const form = page.getByRole('dialog', { name: 'Tạo nhắc lịch' })
    await form.getByLabel('Thú cưng / Chủ nuôi', { exact: true }).click()
    await page.getByPlaceholder('Tìm kiếm...').fill(customer.fullName)
    await page.getByRole('option', { name: `${petName} — ${customer.fullName}` }).click()
    const due = new Date()
    due.setDate(due.getDate() + 3)
    await form.getByLabel('Ngày đến hạn', { exact: true }).click()
    const calendar = page.locator('[role="dialog"][aria-label^="Tháng"]')
    if (due.getMonth() !== new Date().getMonth()) await calendar.getByRole('button', { name: 'Tháng sau' }).click()
    await calendar.getByRole('button', { name: dayLabel(due), exact: true }).click()
    await form.getByLabel('Nội dung nhắc').fill('  Tiêm vaccine dại mũi 2  ')
    await form.getByRole('button', { name: 'Zalo' }).click()
    await form.getByRole('button', { name: 'Tạo nhắc lịch' }).click()
    await toast(page, 'Đã tạo nhắc lịch thành công')
    await form.waitFor({ state: 'detached' })

    await page.getByPlaceholder('Tìm khách hàng hoặc pet...').fill(petName)
    const row = page.getByRole('row').filter({ hasText: petName })
    await row.getByText('Tiêm vaccine dại mũi 2').waitFor()
    await row.getByText('Chưa gửi').waitFor()
    const [saved] = (await owner.request<{ items: SavedReminder[] }>('GET', `/api/v1/reminders?search=${encodeURIComponent(petName)}`)).items
    expect(saved).toMatchObject({ channels: ['PUSH', 'ZALO'], title: 'Tiêm vaccine dại mũi 2', status: 'ACTIVE' })
    const dueSaved = new Date(saved!.dueDate)
    expect([dayLabel(dueSaved), dueSaved.getHours(), dueSaved.getMinutes()]).toEqual([dayLabel(due), 9, 0])

    await row.getByRole('button', { name: 'Gửi nhắc lịch' }).click()
    await toast(page, `Đã gửi nhắc lịch cho chủ nuôi của bé ${petName}`)
    await row.getByText('Chưa gửi').waitFor({ state: 'detached' })
    expect(await row.getByRole('button', { name: 'Gửi lại nhắc lịch' }).isDisabled()).toBe(true)

    await row.getByRole('button', { name: 'Lịch sử gửi' }).click()
    const history = page.getByRole('dialog', { name: 'Lịch sử gửi nhắc' })
    const lines = history.getByTestId('send-log')
    await lines.nth(1).waitFor()
    expect(await lines.count()).toBe(2)
    expect(await lines.nth(0).textContent()).toContain('Thông báo đẩy')
    expect(await lines.nth(1).textContent()).toContain('Zalo')
    expect(await lines.nth(0).textContent()).toContain('Nhân viên gửi thủ công')
    await history.locator('footer').getByRole('button', { name: 'Đóng' }).click()
    await history.waitFor({ state: 'detached' })

    await row.getByRole('button', { name: 'Huỷ nhắc lịch' }).click()
    const confirm = page.getByRole('dialog', { name: 'Huỷ nhắc lịch' })
    await confirm.getByText(`Bạn có chắc muốn huỷ nhắc lịch "Tiêm vaccine dại mũi 2" cho bé ${petName}?`).waitFor()
    await confirm.getByRole('button', { name: 'Huỷ nhắc lịch', exact: true }).click()
    await toast(page, 'Đã huỷ nhắc lịch')
    await row.getByText('Đã huỷ', { exact: true }).waitFor()
    expect(await row.getByRole('button', { name: 'Sửa nhắc lịch' }).count()).toBe(0)
  })
})
