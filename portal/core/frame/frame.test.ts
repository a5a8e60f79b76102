import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiError } from '@/core/api'
import { fatalError, reportFatalError } from './fatalError'
import { clinicTypeLabel, isHighlighted, isIconBright, menuEntries, pageTitle } from './menu'
import { placeCard, rememberTour, shouldAutoStart, tourFor } from './tour'
import { TourCatalog } from './tourCatalog'

beforeEach(() => localStorage.clear())

describe('menu and title', () => {
  it.each([
    ['/customers/42', 'Khách hàng & Thú cưng'],
    ['/customers', 'Khách hàng & Thú cưng'],
    ['/records/new', 'Tra cứu bệnh án'],
    ['/appointments/7/receipt', 'Lịch hẹn'],
    ['/', 'Tổng quan'],
    ['/user-settings', 'Ternova'],
    ['/customersX', 'Ternova'],
  ])('page %s is titled %j', (path, title) => {
    expect(pageTitle(path)).toBe(title)
  })

  it('on a detail page lights its section icon without highlighting any entry', () => {
    const bright = menuEntries.filter((e) => isIconBright(e.path, '/customers/42')).map((e) => e.path)
    const highlighted = menuEntries.filter((e) => isHighlighted(e.path, '/customers/42'))
    expect(bright).toEqual(['/customers'])
    expect(highlighted).toEqual([])
    expect(menuEntries.filter((e) => isIconBright(e.path, '/')).map((e) => e.path)).toEqual(['/'])
    expect(menuEntries.map((e) => e.anchor).slice(0, 2)).toEqual(['nav-overview', 'nav-appointments'])
  })

  it.each([['PET_SHOP', 'Cửa hàng thú cưng'], [undefined, 'Đối tác Ternova'], ['SPACESHIP', 'Đối tác Ternova']])(
    'clinic type %j reads %j', (type, label) => expect(clinicTypeLabel(type)).toBe(label))
})

describe('tours', () => {
  it('finds the tour of a path or of its first segment', () => {
    expect(tourFor('/customers/42', TourCatalog)).toBe(TourCatalog['/customers'])
    expect(tourFor('/records/new', TourCatalog)).toBe(TourCatalog['/records'])
    expect(tourFor('/', TourCatalog)).toBe(TourCatalog['/'])
    expect(tourFor('/user-settings', TourCatalog)).toBeUndefined()
    expect(Object.values(TourCatalog).every((t) => !t.steps[0].target && t.steps.slice(1).every((s) => s.target))).toBe(true)
  })

  it('remembers a closed tour per exact path', () => {
    expect(shouldAutoStart('/customers', TourCatalog)).toBe(TourCatalog['/customers'])
    rememberTour('/customers', 1)
    expect(shouldAutoStart('/customers', TourCatalog)).toBeUndefined()
    expect(shouldAutoStart('/customers/42', TourCatalog)).toBe(TourCatalog['/customers'])
    localStorage.setItem('ternova_tour_seen', '{"/customers": 0}')
    expect(shouldAutoStart('/customers', TourCatalog)).toBe(TourCatalog['/customers'])
  })

  it.each([
    ['room below', { top: 100, left: 200, bottom: 150 }, { top: 164, left: 200 }],
    ['no room below', { top: 600, left: 200, bottom: 650 }, { top: 376, left: 200 }],
    ['near the top and left edge', { top: 100, left: 2, bottom: 700 }, { top: 16, left: 16 }],
    ['near the right edge', { top: 100, left: 1000, bottom: 150 }, { top: 164, left: 664 }],
  ])('places the card with %s', (_, element, expected) => {
    expect(placeCard(element, { width: 1024, height: 800 })).toEqual(expected)
  })
})

describe('fatal error', () => {
  it.each<[string, unknown, { statusCode: number; message: string }]>([
    ['an API failure keeps its status', new ApiError({ method: 'get', url: '/x', status: 503, statusText: 'Service Unavailable' }),
      { statusCode: 503, message: '[GET] "/x": 503 Service Unavailable' }],
    ['statusCode wins over status', Object.assign(new Error('a'), { statusCode: 418, status: 400 }), { statusCode: 418, message: 'a' }],
    ['status alone', Object.assign(new Error(''), { status: 403 }), { statusCode: 403, message: 'Error' }],
    ['a failed chunk load has none', new TypeError('Failed to fetch'), { statusCode: 500, message: 'Failed to fetch' }],
    ['a thrown text', 'boom', { statusCode: 500, message: 'boom' }],
  ])('%s', (_, error, shown) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    reportFatalError(error)
    expect(fatalError.value).toEqual(shown)
    log.mockRestore()
  })
})
