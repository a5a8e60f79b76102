import type { Locator, Page } from 'playwright-core'

/** Each customer's page shows the section tour on its first visit; it is dismissed before going on. */
export async function skipPageTour(page: Page) {
  const tour = page.getByTestId('tour')
  await tour.getByRole('button', { name: 'Bỏ qua' }).click()
  await tour.waitFor({ state: 'detached' })
}

export async function choose(scope: Locator, label: string, option: string) {
  await scope.getByLabel(label, { exact: true }).click()
  await scope.getByRole('option', { name: option, exact: true }).click()
}

/** Types a value into a combo box; Enter adds it as typed or picks the one matching option. */
export async function typeInCombo(scope: Locator, label: string, texts: string[]) {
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

/** Day `day` of last month: always in the past, so a birthday picker takes it. */
export async function pickBirthday(scope: Locator, day: number) {
  await scope.getByLabel('Ngày sinh', { exact: true }).click()
  const calendar = scope.locator('[role="dialog"][aria-label^="Tháng"]')
  await calendar.getByRole('button', { name: 'Tháng trước' }).click()
  await calendar.locator(`button[data-day="${day}"]:not(:disabled)`).first().click()
}

export interface PetEntry {
  name: string
  species: string[]
  gender: string
  weight: string
  allergies?: string[]
  breed?: string
}

/** Fills the eight pet fields of a pet card or the add-pet popup. */
export async function fillPet(scope: Locator, pet: PetEntry) {
  await scope.getByLabel('Tên thú cưng').fill(pet.name)
  await typeInCombo(scope, 'Loài', pet.species)
  await choose(scope, 'Giới tính', pet.gender)
  await pickBirthday(scope, 10)
  await scope.getByLabel('Cân nặng (kg)').fill(pet.weight)
  if (pet.breed) await typeInCombo(scope, 'Giống (tuỳ chọn)', [pet.breed])
  if (pet.allergies) await typeInCombo(scope, 'Dị ứng (tuỳ chọn)', pet.allergies)
}
