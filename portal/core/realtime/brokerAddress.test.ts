import { describe, expect, it } from 'vitest'
import { brokerAddress, connectHeaders } from './brokerAddress'

describe('brokerAddress', () => {
  it.each([
    ['https://api.ternova.vn', 'wss://api.ternova.vn/ws'],
    ['https://api.ternova.vn/', 'wss://api.ternova.vn/ws'],
    ['http://127.0.0.1:8080', 'ws://127.0.0.1:8080/ws'],
    ['https://host.vn/base/', 'wss://host.vn/base/ws'],
    ['', 'ws://127.0.0.1:8080/ws'],
    ['/api', 'ws://127.0.0.1:8080/ws'],
    [undefined, 'ws://127.0.0.1:8080/ws'],
  ])('%s gives %s', (base, expected) => {
    expect(brokerAddress(base, 'http://127.0.0.1:8080')).toBe(expected)
  })

  it('takes the secure scheme of an https page when the setting is empty', () => {
    expect(brokerAddress('', 'https://portal.ternova.vn')).toBe('wss://portal.ternova.vn/ws')
  })
})

describe('connectHeaders', () => {
  it('carries the bearer token, and no Authorization at all without one', () => {
    expect(connectHeaders('abc')).toEqual({ Authorization: 'Bearer abc' })
    expect(connectHeaders(null)).toEqual({})
    expect(connectHeaders('')).toEqual({})
  })
})
