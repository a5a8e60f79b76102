import { afterEach, describe, expect, it } from 'vitest'
import { portalUrl, type BrowserSession } from './support/browser'
import { fillPet, skipPageTour } from './support/petForm'
import { apiSignIn, demoAccounts, signedInBrowser } from './support/session'

let session: BrowserSession | undefined
afterEach(async () => {
  await session?.close()
  session = undefined
})

const clinicId = '0b7f3c1e-5a2d-4e8f-9c61-3d2a7e4b1f01'

/** A walk-in customer of the demo clinic, created over the API as the receptionist. */
async function walkInCustomer(): Promise<{ id: string; call: (path: string) => Promise<unknown> }> {
  const { accessToken } = await apiSignIn(demoAccounts.receptionist)
  const headers = { Authorization: `Bearer ${accessToken}`, 'X-Provider-Id': clinicId, 'content-type': 'application/json' }
  const stamp = String(Date.now()).slice(-8)
  const response = await fetch(`${portalUrl}/api/v1/provider/customers`, {
    method: 'POST',
    headers,
    body: JSON.stringify({ fullName: 'Khách Cân Nặng', phone: `09${stamp}`, email: `can.nang.${stamp}@example.vn` }),
  })
  expect(response.status).toBe(201)
  const { id } = (await response.json()) as { id: string }
  return { id, call: async (path) => (await fetch(`${portalUrl}${path}`, { headers })).json() }
}

describe('numbers typed the Vietnamese way', () => {
  it('a weight typed 6,5 is stored as 6.5 kg and shown as "6,5 kg"', async () => {
    const customer = await walkInCustomer()
    session = await signedInBrowser(demoAccounts.receptionist, `/customers/${customer.id}`)
    const { page } = session
    await page.getByTestId('customer-name').waitFor()
    await skipPageTour(page)

    await page.getByRole('button', { name: 'Thêm thú cưng' }).first().click()
    const addPet = page.getByRole('dialog', { name: 'Thêm thú cưng' })
    await fillPet(addPet, { name: 'Mướp', species: ['Mèo'], gender: 'Cái', weight: '6,5' })
    await addPet.getByRole('button', { name: 'Lưu thú cưng' }).click()
    await page.getByText('Thêm thú cưng thành công').waitFor()

    const stored = (await customer.call(`/api/v1/provider/customers/${customer.id}`)) as { pets: { name: string; weightKg: number }[] }
    expect(stored.pets.find((pet) => pet.name === 'Mướp')?.weightKg).toBe(6.5)
    await page.getByText('Thông tin chi tiết - Mướp').waitFor()
    await expect.poll(() => page.getByTestId('pet-tiles').innerText()).toContain('6,5 kg')
  })
})
