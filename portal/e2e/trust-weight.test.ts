import { afterEach, describe, expect, it } from 'vitest'
import type { BrowserSession } from './support/browser'
import { createCustomer, signInAs } from './support/factories'
import { fillPet, skipPageTour } from './support/petForm'
import { demoAccounts, signedInBrowser } from './support/session'

let session: BrowserSession | undefined
afterEach(async () => {
  await session?.close()
  session = undefined
})

describe('numbers typed the Vietnamese way', () => {
  it('a weight typed 6,5 is stored as 6.5 kg and shown as "6,5 kg"', async () => {
    const desk = await signInAs('receptionist')
    const customer = await createCustomer(desk)
    session = await signedInBrowser(demoAccounts.receptionist, `/customers/${customer.id}`)
    const { page } = session
    await page.getByTestId('customer-name').waitFor()
    await skipPageTour(page)

    await page.getByRole('button', { name: 'Thêm thú cưng' }).first().click()
    const addPet = page.getByRole('dialog', { name: 'Thêm thú cưng' })
    await fillPet(addPet, { name: 'Mướp', species: ['Mèo'], gender: 'Cái', weight: '6,5' })
    await addPet.getByRole('button', { name: 'Lưu thú cưng' }).click()
    await page.getByText('Thêm thú cưng thành công').waitFor()

    const stored = await desk.request<{ pets: { name: string; weightKg: number }[] }>('GET', `/api/v1/provider/customers/${customer.id}`)
    expect(stored.pets.find((pet) => pet.name === 'Mướp')?.weightKg).toBe(6.5)
    await page.getByText('Thông tin chi tiết - Mướp').waitFor()
    await expect.poll(() => page.getByTestId('pet-tiles').innerText()).toContain('6,5 kg')
  })
})
