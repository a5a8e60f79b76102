import { afterEach, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { openBrowser, portalUrl, type BrowserSession } from './support/browser'
import { clinicTime } from './support/appointments'
import {
  addMedicalRecord, completedAppointment, createCustomer, createService, createStockItem, setWorkingHours, signInAs, unique,
  type ApiSession,
} from './support/factories'
import { demoAccounts, signInThroughScreen, skipTours } from './support/session'
import type { MedicalRecord } from '@/core/api/types'

let session: BrowserSession | undefined
// Each scenario signs in, fills a long form and checks the result on a second screen.
const scenarioTimeout = 120_000

afterEach(async () => {
  await session?.close()
  session = undefined
})

/** A customer with one pet and a grooming service the desk books them for. */
async function visitParty(desk: ApiSession) {
  await setWorkingHours(desk)
  const service = await createService(desk, { name: unique('Tắm spa ') })
  const customer = await createCustomer(desk, { pets: [{ name: unique('Mèo ') }] })
  return { customerId: customer.id, petId: customer.pets[0]!.id, serviceId: service.providerServiceId }
}

/** Signed in as the owner on `path`, with the product tours of these pages already seen. */
async function ownerAt(path: string, tourPaths: string[]): Promise<BrowserSession> {
  const opened = await openBrowser()
  await skipTours(opened.browser, tourPaths)
  await signInThroughScreen(opened.page, demoAccounts.owner, path)
  return opened
}

const onePixelPng = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='

const editorPath = (party: { customerId: string; petId: string }, appointmentId: string) =>
  `/records/new?customerId=${party.customerId}&petId=${party.petId}&appointmentId=${appointmentId}`

async function pickFromCombo(page: Page, label: string, search: string, option: string) {
  await page.getByRole('combobox', { name: label }).click()
  await page.getByPlaceholder('Tìm kiếm hoặc nhập mới...').fill(search)
  await page.getByRole('option', { name: option }).click()
}

describe('writing medical records', () => {
  it('writes a record from a completed appointment with locked facts, then appends the next visit to it', async () => {
    const desk = await signInAs('owner')
    const party = await visitParty(desk)
    const first = await completedAppointment(desk, party, party.serviceId, clinicTime(1, 10, 0, 2))
    const medicine = await createStockItem(desk, { name: unique('Amoxicillin '), unit: 'viên', sellingPrice: 25_000 })

    session = await ownerAt(editorPath(party, first.id), ['/records/new', '/records'])
    const { page } = session
    await page.getByRole('heading', { name: 'Thêm bệnh án' }).waitFor()
    const type = page.getByLabel('Loại khám', { exact: true })
    await expect.poll(() => type.innerText(), { timeout: 5000 }).toBe('Chăm sóc lông')
    for (const label of ['Khách hàng', 'Thú cưng', 'Loại khám', 'Lịch hẹn liên quan (tuỳ chọn)', 'Ngày khám']) {
      expect(await page.getByLabel(label, { exact: true }).isDisabled(), label).toBe(true)
    }
    const day = new Date(first.confirmedAt)
    const shown = `${String(day.getDate()).padStart(2, '0')}/${String(day.getMonth() + 1).padStart(2, '0')}/${day.getFullYear()}`
    expect(await page.getByLabel('Ngày khám', { exact: true }).innerText()).toContain(shown)

    await page.getByLabel('Chẩn đoán / Tiêu đề').fill('Viêm da do nấm')
    for (const [label, text] of [['Chủ quan (Subjective)', 'Gãi nhiều'], ['Khách quan (Objective)', 'Rụng lông vùng lưng'],
      ['Đánh giá (Assessment)', 'Nấm da'], ['Kế hoạch (Plan)', 'Tắm thuốc, uống kháng nấm']]) {
      await page.getByLabel(label).fill(text)
    }

    await page.getByRole('button', { name: 'Chưa thêm thuốc — nhấn để thêm' }).click()
    const line = page.getByTestId('medication-1')
    await pickFromCombo(page, 'Tên thuốc', medicine.name, `${medicine.name} (viên)`)
    expect(await line.getByLabel('Đơn giá (tuỳ chọn)').inputValue()).toBe('25.000')
    await line.getByLabel('Liều dùng').fill('1 viên')
    await line.getByLabel('Số lượng').fill('2')
    await line.getByText('Thành tiền: 50.000đ').waitFor()
    await line.getByRole('button', { name: 'Sáng · 08:00' }).click()
    await line.getByRole('button', { name: 'Tối · 19:00' }).click()
    await line.getByRole('button', { name: 'Thêm giờ uống' }).click()

    // A photo is compressed and kept; one over 15 MB is refused by name.
    const photos = page.getByTestId('photo-input')
    await photos.setInputFiles({ name: 'da-lung.png', mimeType: 'image/png', buffer: Buffer.from(onePixelPng, 'base64') })
    await page.getByTestId('new-photo').waitFor({ timeout: 5000 })
    await photos.setInputFiles({ name: 'qua-lon.png', mimeType: 'image/png', buffer: Buffer.alloc(16 * 1024 * 1024) })
    await page.getByText('Ảnh "qua-lon.png" vượt quá 15MB, vui lòng chọn ảnh khác').waitFor({ timeout: 5000 })
    expect(await page.getByTestId('new-photo').count()).toBe(1)

    await page.getByRole('button', { name: 'Lưu bệnh án' }).click()
    await expect.poll(() => line.getByText('Giờ này bị trùng').count(), { timeout: 5000 }).toBe(2)
    await line.getByRole('button', { name: 'Xoá giờ' }).nth(2).click()
    expect(await line.getByText('Giờ này bị trùng').count()).toBe(0)
    await page.getByRole('button', { name: 'Lưu bệnh án' }).click()
    await page.getByText('Thêm bệnh án thành công').waitFor({ timeout: 5000 })
    await page.waitForURL((url) => url.pathname === '/records')

    const [written] = await desk.request<MedicalRecord[]>('GET', `/api/v1/provider/pets/${party.petId}/medical-records`)
    expect(written).toMatchObject({ title: 'Viêm da do nấm', recordType: 'GROOMING', linkedVisitCount: 1 })
    const detail = await desk.request<MedicalRecord>('GET', `/api/v1/provider/medical-records/${written!.id}`)
    expect(detail.visits![0]).toMatchObject({ appointmentId: first.id, visitDate: first.confirmedAt })
    expect(detail.visits![0]!.attachments).toHaveLength(1)
    expect(detail.visits![0]!.medications).toEqual([expect.objectContaining({
      name: medicine.name, dosage: '1 viên', timesOfDay: ['08:00', '19:00'], unitPrice: 25_000, quantity: 2,
    })])

    // The next examination is appended: it needs its appointment and a title, no SOAP notes.
    const second = await completedAppointment(desk, party, party.serviceId, clinicTime(1, 14, 0, 2))
    await page.goto(`${portalUrl}${editorPath(party, second.id)}`)
    const link = page.getByTestId('link-box')
    await link.getByText('Gắn vào hồ sơ đang theo dõi').click()
    await link.locator('button[aria-haspopup="listbox"]').click()
    await page.getByRole('option', { name: /^Viêm da do nấm · .* · Đã gắn 1 buổi$/ }).click()
    await link.getByText('Ghi chú buổi khám này sẽ được nối thêm vào hồ sơ, không thay thế nội dung cũ.').waitFor()
    await page.getByLabel('Chẩn đoán / Tiêu đề').fill('Tái khám nấm da')
    await page.getByRole('button', { name: 'Lưu bệnh án' }).click()
    await page.getByText('Thêm bệnh án thành công').waitFor({ timeout: 5000 })

    const appended = await desk.request<MedicalRecord>('GET', `/api/v1/provider/medical-records/${written!.id}`)
    expect(appended.visits!.map((v) => [v.title, v.appointmentId])).toEqual([['Viêm da do nấm', first.id], ['Tái khám nấm da', second.id]])
  }, scenarioTimeout)

  it('amends a medication of the newest visit with a reason, and the record shows the change', async () => {
    const desk = await signInAs('owner')
    const customer = await createCustomer(desk, { pets: [{ name: unique('Chó ') }] })
    const petId = customer.pets[0]!.id
    const first = await addMedicalRecord(desk, petId, {
      title: 'Viêm ruột', visitDate: '2026-03-02T02:00:00Z', subjective: 'Tiêu chảy', objective: 'Sốt nhẹ', assessment: 'Viêm ruột', plan: 'Kháng sinh',
    })
    await addMedicalRecord(desk, petId, {
      linkToRecordId: first.recordId, title: 'Tái khám', visitDate: '2026-03-09T02:00:00Z',
      subjective: 'Đỡ tiêu chảy', objective: 'Hết sốt', assessment: 'Đáp ứng tốt', plan: 'Tiếp tục thuốc',
      medications: [{ name: 'Metronidazole', dosage: '1 viên', timesOfDay: ['08:00'], durationDays: 5 }],
    })

    session = await ownerAt(`/records/${first.recordId}/edit`, [`/records/${first.recordId}/edit`, `/records/${first.recordId}`])
    const { page } = session
    const picker = page.getByLabel('Buổi khám đang sửa', { exact: true })
    await expect.poll(() => picker.innerText(), { timeout: 5000 }).toBe('09/03/2026 · Tái khám (gần nhất)')
    await page.getByText('Hồ sơ này có 2 buổi khám — chọn buổi khám cần sửa nội dung SOAP/ảnh của buổi đó.').waitFor()

    const line = page.getByTestId('medication-1')
    expect(await line.getByLabel('Số ngày').inputValue()).toBe('5')
    await line.getByLabel('Liều dùng').fill('1/2 viên')
    await page.getByText('Bạn đang sửa/xoá thuốc hoặc đồ cần mua đã có sẵn').waitFor()
    await page.getByRole('button', { name: 'Lưu thay đổi' }).click()
    await page.getByText('Vui lòng nhập lý do khi sửa/xoá thuốc hoặc đồ cần mua đã có sẵn').waitFor({ timeout: 5000 })

    // Switching visits now would lose the change: asked first, and staying keeps it.
    await picker.click()
    await page.getByRole('option', { name: '02/03/2026 · Viêm ruột' }).click()
    const confirm = page.getByRole('dialog', { name: 'Chuyển buổi khám' })
    await confirm.waitFor({ timeout: 5000 })
    await confirm.getByRole('button', { name: 'Huỷ' }).click()
    expect(await line.getByLabel('Liều dùng').inputValue()).toBe('1/2 viên')

    await page.getByLabel('Lý do thay đổi').fill('Kê nhầm liều lúc khám')
    await page.getByRole('button', { name: 'Lưu thay đổi' }).click()
    await page.getByText('Đã cập nhật bệnh án').waitFor({ timeout: 5000 })
    await page.waitForURL((url) => url.pathname === `/records/${first.recordId}`)

    const soap = page.getByTestId('soap')
    await soap.getByText('(được nối theo từng buổi khám)').waitFor()
    expect(await soap.getByTestId('soap-block').count()).toBe(2)
    const medications = page.locator('section', { has: page.getByRole('heading', { name: 'Thuốc đã kê' }) })
    expect(await medications.locator('tbody tr').innerText()).toMatch(/Metronidazole\s+1\/2 viên\s+08:00\s+5 ngày/)
  }, scenarioTimeout)
})
