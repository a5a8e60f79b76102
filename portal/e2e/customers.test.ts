import { afterEach, describe, expect, it } from 'vitest'
import type { Locator, Page, Request } from 'playwright-core'
import { portalUrl, type BrowserSession } from './support/browser'
import { addMedicalRecord, createCustomer, signInAs, unique, uniquePhone } from './support/factories'
import { demoAccounts, signedInBrowser } from './support/session'

let session: BrowserSession | undefined

afterEach(async () => {
  await session?.close()
  session = undefined
})

const customerRequests = (page: Page) => {
  const seen: URL[] = []
  page.on('request', (request: Request) => {
    const url = new URL(request.url())
    if (request.method() === 'GET' && url.pathname === '/api/v1/provider/customers') seen.push(url)
  })
  return seen
}

/** Each customer's page shows the section tour on its first visit; it is dismissed before going on. */
async function skipPageTour(page: Page) {
  const tour = page.getByTestId('tour')
  await tour.getByRole('button', { name: 'Bỏ qua' }).click()
  await tour.waitFor({ state: 'detached' })
}

const tableRows = (page: Page) => page.locator('[data-tour="customer-list"] tbody tr')

async function choose(scope: Locator, label: string, option: string) {
  await scope.getByLabel(label, { exact: true }).click()
  await scope.getByRole('option', { name: option, exact: true }).click()
}

/** Types a value into a combo box; Enter adds it as typed or picks the one matching option. */
async function typeInCombo(scope: Locator, label: string, texts: string[]) {
  const combo = scope.getByRole('combobox', { name: label, exact: true })
  await combo.click()
  for (const text of texts) {
    const search = scope.getByPlaceholder('Tìm kiếm hoặc nhập mới...')
    await search.fill(text)
    await search.press('Enter')
  }
  // A single choice closes the list itself; Escape with the list closed would close the dialog.
  if ((await combo.getAttribute('aria-expanded')) === 'true') await scope.getByPlaceholder('Tìm kiếm hoặc nhập mới...').press('Escape')
}

async function pickBirthday(scope: Locator, day: number) {
  await scope.getByLabel('Ngày sinh', { exact: true }).click()
  const calendar = scope.locator('[role="dialog"][aria-label^="Tháng"]')
  await calendar.getByRole('button', { name: 'Tháng trước' }).click()
  await calendar.locator(`button[data-day="${day}"]:not(:disabled)`).first().click()
}

async function fillPet(scope: Locator, pet: { name: string; species: string[]; gender: string; weight: string; allergies?: string[]; breed?: string }) {
  await scope.getByLabel('Tên thú cưng').fill(pet.name)
  await typeInCombo(scope, 'Loài', pet.species)
  await choose(scope, 'Giới tính', pet.gender)
  await pickBirthday(scope, 10)
  await scope.getByLabel('Cân nặng (kg)').fill(pet.weight)
  if (pet.breed) await typeInCombo(scope, 'Giống (tuỳ chọn)', [pet.breed])
  if (pet.allergies) await typeInCombo(scope, 'Dị ứng (tuỳ chọn)', pet.allergies)
}

describe('customers', () => {
  it('finds, filters, creates a walk-in customer with pets, notes and shows the claim code', async () => {
    const desk = await signInAs('receptionist')
    const token = unique('kt')
    await createCustomer(desk, { fullName: `Nguyễn Thị Kiểm ${token}` })
    await createCustomer(desk, { fullName: `Lê Văn Kiểm ${token}` })
    session = await signedInBrowser(demoAccounts.receptionist, '/customers')
    const { page } = session
    const requests = customerRequests(page)
    await tableRows(page).first().waitFor()

    // A name typed without accents finds the customer after one pause in typing.
    requests.length = 0
    await page.getByPlaceholder('Tên hoặc số điện thoại...').pressSequentially(`nguyen thi kiem ${token}`, { delay: 20 })
    await tableRows(page).filter({ hasText: `Nguyễn Thị Kiểm ${token}` }).waitFor()
    await expect.poll(() => tableRows(page).count()).toBe(1)
    expect(requests.map((u) => u.searchParams.get('search'))).toEqual([`nguyen thi kiem ${token}`])
    expect(requests[0]!.searchParams.get('page')).toBe('0')

    // Both walk-in customers are unclaimed: the activated filter has none of them.
    await page.getByPlaceholder('Tên hoặc số điện thoại...').fill(`kiem ${token}`)
    await expect.poll(() => tableRows(page).count()).toBe(2)
    await choose(page.locator('body'), 'Trạng thái', 'Đã kích hoạt')
    await expect.poll(() => requests.at(-1)?.searchParams.get('unclaimedOnly')).toBe('false')
    await page.getByText('Không tìm thấy kết quả nào.').waitFor()
    await choose(page.locator('body'), 'Trạng thái', 'Chưa kích hoạt')
    await expect.poll(() => requests.at(-1)?.searchParams.get('unclaimedOnly')).toBe('true')
    await expect.poll(() => tableRows(page).count()).toBe(2)
    expect((await tableRows(page).allInnerTexts()).every((t) => t.includes('Chưa kích hoạt'))).toBe(true)

    // Leaving for a customer and coming back keeps the filters.
    await tableRows(page).first().getByRole('button', { name: 'Chi tiết' }).click()
    await page.waitForURL(/\/customers\/[^/]+$/)
    await page.getByTestId('customer-name').waitFor()
    await skipPageTour(page)
    await page.getByRole('button', { name: 'Quay lại danh sách' }).click()
    await page.waitForURL((url) => url.pathname === '/customers')
    await expect.poll(() => page.getByLabel('Trạng thái', { exact: true }).innerText()).toBe('Chưa kích hoạt')
    await expect.poll(() => requests.at(-1)?.searchParams.get('unclaimedOnly')).toBe('true')
    expect(requests.at(-1)?.searchParams.get('search')).toBe(`kiem ${token}`)

    // A walk-in customer with two pets, one with a typed species and a typed allergy.
    await page.getByRole('button', { name: 'Tạo khách hàng' }).click()
    const create = page.getByRole('dialog', { name: 'Thêm khách hàng mới' })
    const fullName = `Trương Thị Kiểm ${token}`
    await create.getByLabel('Họ tên khách hàng').fill(fullName)
    await create.getByLabel('Số điện thoại').fill(uniquePhone())
    await create.getByLabel('Email').fill(`${token}@example.vn`)
    await create.getByRole('button', { name: 'Thêm thú cưng' }).click()
    const cards = create.getByTestId('pet-card')
    await fillPet(cards.nth(0), { name: 'Bông', species: ['Hamster'], gender: 'Cái', weight: '0.2', allergies: ['Bụi', 'Hạt hướng dương'] })

    // The second card is still empty: saving brings its first field into sight with the caret in it.
    await create.getByRole('button', { name: 'Lưu khách hàng' }).click()
    const secondName = cards.nth(1).getByLabel('Tên thú cưng')
    await expect.poll(() => secondName.evaluate((el) => el === document.activeElement)).toBe(true)
    await expect.poll(() => secondName.evaluate((el) => {
      const box = el.getBoundingClientRect()
      return box.top >= 0 && box.bottom <= window.innerHeight
    })).toBe(true)

    await fillPet(cards.nth(1), { name: 'Mực', species: ['Chó'], gender: 'Đực', weight: '8', breed: 'Corgi' })
    const petPosts: Request[] = []
    page.on('request', (r) => { if (r.method() === 'POST' && r.url().endsWith('/pets')) petPosts.push(r) })
    await create.getByRole('button', { name: 'Lưu khách hàng' }).click()
    await page.waitForURL(/\/customers\/[0-9a-f-]{36}$/)
    await skipPageTour(page)
    await page.getByText('Thêm khách hàng thành công').waitFor()
    expect(await page.getByTestId('customer-name').innerText()).toBe(fullName)
    expect(petPosts.map((r) => r.postDataJSON())).toEqual([
      expect.objectContaining({ name: 'Bông', species: 'Hamster', gender: 'FEMALE', weightKg: 0.2, allergies: 'Bụi, Hạt hướng dương', sterilized: false }),
      expect.objectContaining({ name: 'Mực', species: 'DOG', gender: 'MALE', weightKg: 8, breed: 'Corgi' }),
    ])
    expect(petPosts[0]!.postDataJSON()).not.toHaveProperty('breed')
    await page.getByText('Thông tin chi tiết - Bông').waitFor()
    expect(await page.getByText('Loài: Hamster').count()).toBe(1)
    expect(await page.getByTestId('pet-tiles').innerText()).toContain('Bụi, Hạt hướng dương')

    // Adding a pet reloads the customer.
    await page.getByRole('button', { name: 'Thêm thú cưng' }).click()
    const addPet = page.getByRole('dialog', { name: 'Thêm thú cưng' })
    await fillPet(addPet, { name: 'Cam', species: ['Mèo'], gender: 'Chưa rõ', weight: '4.5' })
    await addPet.getByRole('button', { name: 'Lưu thú cưng' }).click()
    await page.getByText('Thêm thú cưng thành công').waitFor()
    const petList = page.getByRole('list', { name: 'Danh sách thú cưng' })
    await expect.poll(() => petList.getByRole('listitem').count()).toBe(3)
    expect(await petList.innerText()).toContain('Mèo')

    // The internal note is saved as typed; the button disappears once stored.
    const note = page.getByLabel('Ghi chú nội bộ')
    await note.fill('Khách đến trực tiếp, gọi trước khi tiêm.')
    await page.getByRole('button', { name: 'Lưu ghi chú' }).click()
    await page.getByText('Đã lưu ghi chú').waitFor()
    await page.getByRole('button', { name: 'Lưu ghi chú' }).waitFor({ state: 'detached' })
    await page.reload()
    await page.getByTestId('customer-name').waitFor()
    expect(await page.getByLabel('Ghi chú nội bộ').inputValue()).toBe('Khách đến trực tiếp, gọi trước khi tiêm.')

    // The claim code: a fresh token shown as a QR picture with its countdown.
    const issued = page.waitForResponse((r) => r.url().endsWith('/claim-token') && r.request().method() === 'POST')
    await page.getByRole('button', { name: 'Tạo mã QR nhận hồ sơ' }).click()
    const answer = await (await issued).json() as { token: string; expiresAt: string }
    expect(answer.token.length).toBeGreaterThanOrEqual(20)
    expect(Date.parse(answer.expiresAt)).toBeGreaterThan(Date.now())
    const claim = page.getByRole('dialog', { name: 'Mã QR nhận hồ sơ' })
    const picture = claim.getByRole('img', { name: 'Mã QR nhận hồ sơ' })
    await picture.waitFor()
    expect(await picture.getAttribute('src')).toMatch(/^data:image\/png;base64,/)
    expect(await claim.innerText()).toMatch(/Hết hạn sau [0-9]+:[0-5][0-9]/)
    await claim.getByRole('button', { name: 'Đóng' }).last().click()
    await claim.waitFor({ state: 'detached' })

    // Back on the list, the filters still apply and the new customer is among the found.
    await page.getByRole('button', { name: 'Quay lại danh sách' }).click()
    await page.waitForURL((url) => url.pathname === '/customers')
    await tableRows(page).filter({ hasText: fullName }).waitFor()
    expect(await tableRows(page).count()).toBe(3)
    expect(await page.getByLabel('Trạng thái', { exact: true }).innerText()).toBe('Chưa kích hoạt')
  })

  it('a history request that fails shows "Thử lại", and retrying shows the rows', async () => {
    const desk = await signInAs('receptionist')
    const customer = await createCustomer(desk, { pets: [{ name: 'Bông' }] })
    await addMedicalRecord(desk, customer.pets[0]!.id, { title: 'Viêm da do ve', visitDate: '2026-01-05T03:00:00Z', subjective: 'Ngứa' })

    session = await signedInBrowser(demoAccounts.receptionist, '/customers')
    const { page } = session
    // The history fails (the client's own repetition of the GET included) until the service recovers.
    let recovered = false
    let failedAsks = 0
    await page.route('**/api/v1/provider/pets/*/medical-record-history*', async (route) => {
      if (recovered) return route.continue()
      failedAsks += 1
      return route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ message: 'Máy chủ đang bận' }) })
    })
    await page.goto(`${portalUrl}/customers/${customer.id}`)
    await page.getByTestId('customer-name').waitFor()
    await skipPageTour(page)

    const failure = page.getByTestId('load-failed')
    await failure.getByText('Không thể tải lịch sử bệnh án').waitFor()
    await failure.getByText('Máy chủ đang bận').waitFor()
    expect(await page.getByText('Không tìm thấy kết quả nào.').count()).toBe(0)
    expect(failedAsks).toBeGreaterThan(0)
    recovered = true
    await failure.getByRole('button', { name: 'Thử lại' }).click()
    await page.getByRole('cell', { name: 'Viêm da do ve' }).waitFor()
    await failure.waitFor({ state: 'detached' })
  })
})
