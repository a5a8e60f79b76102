import { describe, expect, it, vi } from 'vitest'
import type { FakeOperations } from './fakeApi'
import { fakeApi } from './fakeApi'

describe('fakeApi', () => {
  it('answers the given operations, reads swaps at call time and names the ones it was not given', async () => {
    const provider = { getProviderServices: vi.fn(async () => []) }
    const api = fakeApi({ provider })
    expect(await api.provider.getProviderServices()).toEqual([])
    Object.assign(provider, { getProviderReviews: vi.fn(async () => []) })
    expect(await api.provider.getProviderReviews()).toEqual([])
    await expect(api.provider.getProviderCustomers()).rejects.toThrow('fakeApi: provider.getProviderCustomers was called')
    await expect(api.staff.listStaff()).rejects.toThrow('fakeApi: staff.listStaff was called')
  })

  it('refuses an operation the client does not have', () => {
    const misspelt = { provider: { getProviderCustomer: vi.fn() } } as unknown as FakeOperations
    expect(() => fakeApi(misspelt)).toThrow('fakeApi: provider.getProviderCustomer is not an operation of the client')
  })
})
