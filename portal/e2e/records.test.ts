import { afterEach, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import type { BrowserSession } from './support/browser'
import { addMedicalRecord, createCustomer, signInAs } from './support/factories'
import { demoAccounts, signedInBrowser } from './support/session'

let session: BrowserSession | undefined

afterEach(async () => {
  await session?.close()
  session = undefined
})

/** A record's page shows the section tour on its first visit; it is dismissed before going on. */
async function skipPageTour(page: Page) {
  const tour = page.getByTestId('tour')
  await tour.getByRole('button', { name: 'Bỏ qua' }).click()
  await tour.waitFor({ state: 'detached' })
}

describe('medical records', () => {
  it('lists nothing until a customer is chosen, then the customer\'s records with their clinic', async () => {
    const desk = await signInAs('owner')
    const customer = await createCustomer(desk, { pets: [{ name: 'Mướp' }] })
    const pet = customer.pets[0]!
    await addMedicalRecord(desk, pet.id, { title: 'Viêm tai ngoài', visitDate: new Date().toISOString(), subjective: 'Gãi tai' })

    session = await signedInBrowser(demoAccounts.owner, '/records')
    const { page } = session
    const asked: string[] = []
    page.on('request', (r) => { if (new URL(r.url()).pathname === '/api/v1/provider/medical-records') asked.push(r.url()) })
    await page.getByText('Chọn khách hàng và thú cưng để tra cứu hồ sơ bệnh án').waitFor()
    expect(asked).toEqual([])

    await page.getByLabel('Khách hàng', { exact: true }).click()
    await page.getByPlaceholder('Tìm kiếm...').fill(customer.fullName)
    await page.getByRole('option', { name: `${customer.fullName} - ${customer.phone}`, exact: true }).click()
    const row = page.locator('[data-tour="record-list"] tbody tr').filter({ hasText: 'Viêm tai ngoài' })
    await row.waitFor()
    expect(await row.innerText()).toContain(desk.providerName)
    expect(new URL(asked.at(-1)!).searchParams.get('customerId')).toBe(customer.id)

    await row.getByRole('button', { name: 'Chi tiết' }).click()
    await page.waitForURL((url) => /^\/records\/[^/]+$/.test(url.pathname))
    await page.getByRole('heading', { name: 'Chi tiết bệnh án' }).waitFor()
  })

  it('shows a record of three visits newest first, with lines grouped by visit', async () => {
    const desk = await signInAs('owner')
    const customer = await createCustomer(desk, { pets: [{ name: 'Bơ' }] })
    const pet = customer.pets[0]!
    const first = await addMedicalRecord(desk, pet.id, {
      title: 'Viêm da dị ứng',
      visitDate: '2026-03-02T02:00:00Z',
      subjective: 'Ngứa nhiều',
      medications: [{ name: 'Amoxicillin', dosage: '1 viên', timesOfDay: ['08:00', '19:00'], durationDays: 7 }],
    })
    await addMedicalRecord(desk, pet.id, { linkToRecordId: first.recordId, title: 'Tái khám', visitDate: '2026-03-09T02:00:00Z', objective: 'Da bớt đỏ' })
    await addMedicalRecord(desk, pet.id, {
      linkToRecordId: first.recordId,
      title: 'Tái khám lần 2',
      visitDate: '2026-03-16T02:00:00Z',
      plan: 'Ngưng thuốc',
      supplies: [{ itemName: 'Sữa tắm y tế', category: 'GROOMING', note: 'Tắm 2 lần/tuần' }],
    })

    session = await signedInBrowser(demoAccounts.owner, `/records/${first.recordId}`)
    const { page } = session
    await skipPageTour(page)
    const soap = page.getByTestId('soap')
    await soap.getByText('(được nối theo từng buổi khám)').waitFor()
    const headers = soap.getByRole('button', { name: /^Buổi khám ngày/ })
    expect(await headers.allInnerTexts()).toEqual(['Buổi khám ngày 16/03/2026', 'Buổi khám ngày 09/03/2026', 'Buổi khám ngày 02/03/2026'])
    const blocks = soap.getByTestId('soap-block')
    expect(await blocks.nth(0).innerText()).toContain('Ngưng thuốc')
    expect(await blocks.nth(2).innerText()).toContain('Ngứa nhiều')

    // Folding hides one block's texts only.
    await headers.nth(2).click()
    await soap.getByText('Ngứa nhiều').waitFor({ state: 'detached' })
    expect(await blocks.nth(0).innerText()).toContain('Ngưng thuốc')

    // Medications only in the oldest visit: one table, no visit header.
    const medications = page.locator('section', { has: page.getByRole('heading', { name: 'Thuốc đã kê' }) })
    expect(await medications.getByRole('button', { name: /^Buổi khám ngày/ }).count()).toBe(0)
    expect(await medications.locator('tbody tr').innerText()).toMatch(/Amoxicillin\s+1 viên\s+08:00, 19:00\s+7 ngày\s+—/)
    await page.getByText('Sữa tắm y tế').waitFor()
    await page.getByText('Không có ảnh đính kèm.').waitFor()
    await page.getByRole('button', { name: 'Sửa bệnh án' }).waitFor()
  })

  it('a failed record load says so and offers a retry', async () => {
    session = await signedInBrowser(demoAccounts.owner, '/records/khong-ton-tai')
    const { page } = session
    await page.getByText('Không tìm thấy bệnh án này').waitFor()
    await page.getByRole('button', { name: 'Thử lại' }).waitFor()
  })
})
