import type { Mock } from 'vitest'
import { apiGroups, type ApiClient, type ApiGroups, type CallFunction } from './index'
import type { Transport } from './client'

/** The operations a test answers itself, group by group; every other one rejects. */
export type FakeOperations = { [Group in keyof ApiGroups]?: Partial<ApiGroups[Group]> } & Partial<Transport>

// Every operation is a function; this tells the mock type so.
type AsOperation<F> = Extract<F, (...args: any[]) => any>

/** A group's operations as typed mocks, for tests that look at the calls. */
export type GroupMocks<Group extends keyof ApiGroups> = { [Name in keyof ApiGroups[Group]]?: Mock<AsOperation<ApiGroups[Group][Name]>> }

/** One operation as a typed mock. */
export type OperationMock<Group extends keyof ApiGroups, Name extends keyof ApiGroups[Group]> = Mock<AsOperation<ApiGroups[Group][Name]>>

function notGiven(name: string) {
  return () => Promise.reject(new Error(`fakeApi: ${name} was called but the test did not give it`))
}

/**
 * A typed client for component tests. An operation the test did not list fails with an error
 * naming it, so a screen calling something unexpected shows up as that name, not as undefined.
 */
export function fakeApi(operations: FakeOperations = {}): ApiClient {
  const shape = apiGroups(notGiven('call') as CallFunction)
  const client: Record<string, unknown> = {
    call: operations.call ?? notGiven('call'),
    renewSession: operations.renewSession ?? notGiven('renewSession'),
  }
  for (const [group, members] of Object.entries(shape)) {
    const given: Record<string, unknown> = (operations as Record<string, Record<string, unknown> | undefined>)[group] ?? {}
    const unknownName = Object.keys(given).find((name) => !(name in members))
    if (unknownName) throw new Error(`fakeApi: ${group}.${unknownName} is not an operation of the client`)
    // Read at call time, so a test may swap an operation after the client was installed.
    client[group] = new Proxy(given, {
      get: (target, name) => (typeof name === 'string' && name in members ? target[name] ?? notGiven(`${group}.${name}`) : undefined),
    })
  }
  return client as unknown as ApiClient
}
