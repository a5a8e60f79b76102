import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { openBrowser, portalUrl, type BrowserSession } from './support/browser'
import {
  allDayWeek, claimCustomer, completedVisit, createCareGuide, createCustomer, createReminder, createService, createStockItem, addMedicalRecord,
  inviteStaff, ownerBooks, ownerReview, ownerWrites, setWorkingHours, signInAs, staffBooks, unique, weekdayMorning,
} from './support/factories'
import { demoAccounts, signInThroughScreen, skipTours } from './support/session'

/**
 * Every screen at the two window sizes staff use (the smallest the window allows and the size it
 * opens at), filled with the longest things a clinic really types: nothing may push the page
 * sideways or clip a column heading, and axe-core may find nothing critical or serious.
 */
const windows = [{ width: 1024, height: 640 }, { width: 1280, height: 800 }]

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

/** What the scenario made, for the screens' addresses and the texts they wait for. */
interface Made {
  customerId: string
  customerName: string
  email: string
  petName: string
  serviceName: string
  recordTitle: string
  itemName: string
  guideTitle: string
  confirmedId: string
  completedId: string
  recordId: string
  inviteToken: string
  inviteEmail: string
}

/** A screen's address and the text it shows once its data has arrived; ":name" stands for `made`'s member. */
interface Screen {
  path: string
  shows: string
  signedIn?: false
  /** What staff do next on the screen before it is measured, waiting for what that shows. */
  then?: { name: string; act: (page: Page) => Promise<void> }
}

const screens: Screen[] = [
  { path: '/login', shows: 'Đăng nhập bằng Google', signedIn: false },
  { path: '/', shows: 'Lịch hẹn hôm nay' },
  { path: '/appointments', shows: 'Thao tác' },
  {
    path: '/appointments', shows: 'Thao tác', then: {
      name: 'the calendar of today',
      async act(page) {
        await page.getByRole('tab', { name: 'Lịch' }).click()
        await page.locator('[data-time]').first().waitFor()
      },
    },
  },
  { path: '/appointments/:confirmedId', shows: ':email' },
  { path: '/appointments/:completedId/receipt', shows: ':petName' },
  { path: '/reminders', shows: ':petName' },
  { path: '/customers', shows: ':customerName' },
  { path: '/customers/:customerId', shows: ':petName' },
  {
    path: '/records', shows: 'Hồ sơ bệnh án của thú cưng theo khách hàng', then: {
      name: 'a customer\'s records',
      async act(page) {
        await page.getByLabel('Khách hàng', { exact: true }).click()
        await page.getByPlaceholder('Tìm kiếm...').fill(made.customerName)
        await page.getByRole('option', { name: made.customerName }).click()
        await page.getByText(made.recordTitle).first().waitFor()
      },
    },
  },
  { path: '/records/new', shows: 'Thêm bệnh án' },
  { path: '/records/:recordId', shows: ':petName' },
  { path: '/records/:recordId/edit', shows: ':petName' },
  {
    path: '/messages?customerId=:customerId', shows: 'Bé nhà em bỏ ăn', then: {
      name: 'the open conversation wide enough to read',
      async act(page) {
        const thread = await page.getByRole('region', { name: 'Cuộc trò chuyện' }).boundingBox()
        expect(thread!.width).toBeGreaterThanOrEqual(400)
      },
    },
  },
  { path: '/reviews', shows: 'phải chờ hơi lâu' },
  { path: '/care-guides', shows: ':guideTitle' },
  { path: '/services', shows: ':serviceName' },
  { path: '/inventory', shows: ':itemName' },
  { path: '/reports', shows: 'Lãi gộp 6 tháng' },
  { path: '/settings', shows: 'Giờ làm việc' },
  { path: '/user-settings', shows: demoAccounts.owner },
  { path: '/invite/:inviteToken', shows: ':inviteEmail' },
  { path: '/khong-co-trang-nay', shows: 'Go back home' },
]

const filled = (text: string) => text.replace(/:(\w+)/g, (_, name: keyof Made) => made[name])

let made: Made
let signedOut: BrowserSession
let signedIn: BrowserSession

beforeAll(async () => {
  const owner = await signInAs('owner')
  await setWorkingHours(owner, allDayWeek)
  const tag = unique('')
  const customerName = `Nguyễn Thị Phương Thảo Hoàng Bảo Ngọc ${tag}`
  const email = `nguyen.thi.phuong.thao.hoang.bao.ngoc.${tag}@phongkhamthuyhanoi.example.vn`
  const petName = `Bông Xù Tuyết Trắng ${tag}`
  const customer = await createCustomer(owner, { fullName: customerName, email, pets: [{ name: petName, breed: 'Chó Phốc Sóc lai Chihuahua' }] })
  const pet = customer.pets[0]!
  await claimCustomer(owner, customer.id, email)
  await ownerWrites(owner, customer.id, { content: 'Bé nhà em bỏ ăn từ hôm qua, nôn hai lần, bác sĩ xem giúp em có cần đưa bé tới khám ngay không ạ?' })
  const service = await createService(owner, { name: `Tiêm phòng dại và tẩy giun định kỳ trọn gói ${tag}` })
  const party = { customerId: customer.id, petId: pet.id, serviceIds: [service.providerServiceId] }
  const confirmed = await staffBooks(owner, { ...party, at: weekdayMorning(1) })
  await ownerBooks(owner, { ...party, at: weekdayMorning(2), note: 'Bé hay sợ người lạ, xin cho bé vào phòng riêng.' })
  const completed = await completedVisit(owner, { customerId: customer.id, petId: pet.id, providerServiceId: service.providerServiceId })
  await ownerReview(completed.id, 4, 'Bác sĩ tận tình, phòng khám sạch sẽ nhưng phải chờ hơi lâu.')
  const recordTitle = `Viêm da dị ứng do bọ chét kèm nhiễm trùng thứ phát ${tag}`
  const visit = await addMedicalRecord(owner, pet.id, {
    title: recordTitle, visitDate: new Date().toISOString(),
    subjective: 'Ngứa nhiều vùng lưng và đuôi.', assessment: 'Viêm da dị ứng', plan: 'Tái khám sau 7 ngày',
  })
  const item = await createStockItem(owner, { name: `Amoxicillin + Acid Clavulanic 250mg hộp 10 vỉ ${tag}`, unit: 'viên' }, [{ quantityReceived: 40, expiresInDays: 20 }])
  await createReminder(owner, pet.id, { title: 'Tiêm vaccine dại mũi nhắc lại hằng năm', channels: ['EMAIL', 'ZALO'] })
  const guide = await createCareGuide(owner, { title: `Chăm sóc chó con trong mùa nồm ẩm miền Bắc ${tag}` })
  const invite = await inviteStaff(owner)
  made = {
    customerId: customer.id, customerName, email, petName, serviceName: service.name, itemName: item.name, guideTitle: guide.title, confirmedId: confirmed.id,
    completedId: completed.id, recordId: visit.recordId, recordTitle, inviteToken: invite.token, inviteEmail: invite.email,
  }

  signedOut = await openBrowser()
  signedIn = await openBrowser()
  await skipTours(signedIn.browser, screens.map((s) => new URL(filled(s.path), portalUrl).pathname))
  await signInThroughScreen(signedIn.page, demoAccounts.owner)
}, 120_000)

afterAll(async () => {
  await signedOut?.close()
  await signedIn?.close()
})

async function open(page: Page, screen: Screen) {
  await page.goto(`${portalUrl}${filled(screen.path)}`)
  await page.getByText(filled(screen.shows)).first().waitFor({ timeout: 10_000 })
  await screen.then?.act(page)
  // Lists fill in after their first answer; measure once nothing is loading any more.
  await page.waitForFunction(() => !document.querySelector('.fa-spin, [aria-busy="true"]'), undefined, { timeout: 10_000 })
}

/** What spills sideways: the page, a scrolling box wider than its frame, a clipped column heading, text out of its box. */
function layoutFaults(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const describe = (el: Element) => {
      const text = (el.textContent ?? '').trim().replace(/\s+/g, ' ').slice(0, 40)
      return `<${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}${el.getAttribute('data-testid') ? ` data-testid=${el.getAttribute('data-testid')}` : ''}> "${text}"`
    }
    const faults: string[] = []
    const root = document.scrollingElement!
    if (root.scrollWidth > root.clientWidth) faults.push(`the page scrolls sideways: ${root.scrollWidth} > ${root.clientWidth}`)
    for (const el of document.querySelectorAll('body *')) {
      const style = getComputedStyle(el)
      if ((style.overflowX === 'auto' || style.overflowX === 'scroll') && el.scrollWidth > el.clientWidth + 1) {
        faults.push(`scrolls sideways (${el.scrollWidth} > ${el.clientWidth}): ${describe(el)}`)
      }
    }
    for (const th of document.querySelectorAll('th')) {
      if (th.scrollWidth > th.clientWidth) faults.push(`clipped heading (${th.scrollWidth} > ${th.clientWidth}): ${describe(th)}`)
    }
    // Text running out of the box it is laid out in (an e-mail without a break, a figure too wide
    // for its card); text a box cuts off on purpose, with an ellipsis or a scroll, is left alone.
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT)
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent?.trim()) continue
      let box = node.parentElement!
      let clipped = false
      while (box !== document.body) {
        const style = getComputedStyle(box)
        if (style.overflowX !== 'visible') clipped = true
        if (!['inline', 'contents'].includes(style.display)) break
        box = box.parentElement!
      }
      if (clipped || box.closest('.sr-only')) continue
      const range = document.createRange()
      range.selectNodeContents(node)
      const text = range.getBoundingClientRect()
      const frame = box.getBoundingClientRect()
      // A few pixels are the width of a space left hanging at the end of a wrapped line.
      if (text.width > 0 && (text.right > frame.right + 4 || text.left < frame.left - 4)) {
        faults.push(`text spills out of its box (${Math.round(text.right - frame.right)} px): ${describe(box)}`)
      }
    }
    return faults
  })
}

interface Finding { rule: string; impact: string; targets: string[] }

/**
 * The only findings let through, each narrowed to where the product itself fixes a colour: a
 * booking in the calendar is drawn in its status colour (amber #F59E0B, teal #0F9F8F, green
 * #16A34A, red #EF4444, slate #64748B) over a pale tint of it, text included.
 */
const allowed = [{ rule: 'color-contrast', within: '[style*="--fc-event-color"]' }]

async function axeFindings(page: Page): Promise<Finding[]> {
  // Evaluated through the debugging protocol: the portal's script policy refuses inline scripts.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource)
  return page.evaluate(async (exceptions) => {
    interface Violation { id: string; impact: string; nodes: { target: string[]; element: Element }[] }
    const axe = (window as unknown as { axe: { run(context: Document, options: object): Promise<{ violations: Violation[] }> } }).axe
    const result = await axe.run(document, { resultTypes: ['violations'], elementRef: true })
    return result.violations
      .filter((v) => v.impact === 'critical' || v.impact === 'serious')
      .map((v) => ({
        rule: v.id,
        impact: v.impact,
        targets: v.nodes
          .filter((n) => !exceptions.some((e) => e.rule === v.id && n.element.closest(e.within)))
          .map((n) => n.target.join(' ')),
      }))
      .filter((finding) => finding.targets.length > 0)
  }, allowed)
}

describe.each(windows)('at $width × $height', (size) => {
  it.each(screens.map((screen) => [`${screen.path}${screen.then ? `, ${screen.then.name}` : ''}`, screen] as const))('%s fits and passes axe-core', async (_, screen) => {
    const { page } = screen.signedIn === false ? signedOut : signedIn
    await page.setViewportSize(size)
    await open(page, screen)
    const faults = await layoutFaults(page)
    // One window size is enough for axe: the two differ in layout, not in markup.
    if (size === windows[0]) {
      for (const finding of await axeFindings(page)) faults.push(`axe ${finding.impact} ${finding.rule} on ${finding.targets.join(', ')}`)
    }
    expect(faults).toEqual([])
  })
})
