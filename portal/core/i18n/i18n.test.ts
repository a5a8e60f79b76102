import { afterEach, describe, expect, it } from 'vitest'
import { catalogKeys, chooseLocale, localeFromLanguages, setLocale, t } from './index'

afterEach(() => setLocale('vi'))

describe('catalogs', () => {
  it('hold the same 167 keys in both locales', () => {
    const viKeys = catalogKeys('vi')
    expect(viKeys).toHaveLength(167)
    expect(catalogKeys('en').sort()).toEqual([...viKeys].sort())
  })
})

describe('locale choice', () => {
  it.each([
    ['', ['en-US', 'vi'], 'en'],
    ['', ['en'], 'en'],
    ['', ['vi-VN', 'en-US'], 'vi'],
    ['', ['vi'], 'vi'],
    ['', ['fr-FR', 'de'], 'vi'],
    ['', [], 'vi'],
    ['i18n_redirected=vi', ['en-US'], 'vi'],
    ['other=1; i18n_redirected=en', ['vi-VN'], 'en'],
    ['i18n_redirected=fr', ['en-GB'], 'en'],
  ] as const)('cookie %j with languages %j gives %s', (cookie, languages, expected) => {
    expect(chooseLocale(cookie, languages)).toBe(expected)
  })

  it('prefers an exact match over an earlier base-language match at the same position weight', () => {
    // en-GB at position 0 scores 0.999, vi at position 1 of 2 scores 0.5
    expect(localeFromLanguages(['en-GB', 'vi'])).toBe('en')
    // exact "en" at position 1 scores 0.5, base "vi" of vi-VN at 0 scores 0.999
    expect(localeFromLanguages(['vi-VN', 'en'])).toBe('vi')
  })
})

describe('translation', () => {
  it('gives the three screen words in each locale', () => {
    expect([t('common.cancel'), t('common.confirm'), t('common.logout')]).toEqual(['Hủy', 'Xác nhận', 'Đăng xuất'])
    setLocale('en')
    expect([t('common.cancel'), t('common.confirm'), t('common.logout')]).toEqual(['Cancel', 'Confirm', 'Logout'])
  })

  it('falls back to the key for an unknown key or a section', () => {
    expect(t('common.nope')).toBe('common.nope')
    expect(t('common')).toBe('common')
  })
})
