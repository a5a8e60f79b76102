// Our week calendar against a bare FullCalendar time grid, both given the same 200 bookings on
// the same page. Each run mounts one of them and stops the clock once the events are painted.
import { createApp, h } from 'vue'
import FullCalendar from '@fullcalendar/vue3'
import classicTheme from '@fullcalendar/vue3/themes/classic'
import timeGridPlugin from '@fullcalendar/vue3/timegrid'
import '@fullcalendar/vue3/skeleton.css'
import '@fullcalendar/vue3/themes/classic/theme.css'
import '@fullcalendar/vue3/themes/classic/palette.css'
import type { Appointment, WorkingHours } from '@/core/api/types'
import AppointmentCalendar from '@/screens/clinical/appointments/AppointmentCalendar.vue'

const monday = new Date(2026, 2, 9)
const statuses = ['PENDING', 'CONFIRMED', 'COMPLETED', 'CANCELLED', 'DECLINED', 'NO_SHOW']
const appointments: Appointment[] = Array.from({ length: 200 }, (_, i) => {
  const at = new Date(monday)
  at.setDate(monday.getDate() + (i % 7))
  at.setHours(8 + Math.floor(i / 7) % 10, (i % 2) * 30)
  return {
    id: `a${i}`, status: statuses[i % statuses.length]!, requestedAt: at.toISOString(),
    pet: { id: `p${i}`, name: `Bé ${i}` }, customer: { id: `c${i}`, fullName: `Khách ${i}`, phone: '0900000000' },
    services: [{ id: 's1', name: 'Khám tổng quát', price: 150000 }],
  }
})
const schedule: WorkingHours = [1, 2, 3, 4, 5, 6, 7].map((dayOfWeek) => ({
  dayOfWeek, isClosed: dayOfWeek === 7, openTime: '08:00', closeTime: '18:00', lunchStart: '12:00', lunchEnd: '13:00',
}))

const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())))

async function run(kind: 'ours' | 'bare'): Promise<number> {
  const host = document.createElement('div')
  document.body.append(host)
  const start = performance.now()
  const app = kind === 'ours'
    ? createApp(() => h(AppointmentCalendar, {
      appointments, mode: 'week', date: monday, workingHoursStart: '08:00', workingHoursEnd: '18:00', workingHoursSchedule: schedule,
    }))
    : createApp(() => h(FullCalendar, {
      options: {
        plugins: [classicTheme, timeGridPlugin], initialView: 'timeGridWeek', initialDate: monday, allDaySlot: false,
        slotMinTime: '08:00:00', slotMaxTime: '18:00:00', height: 'auto',
        events: appointments.map((a) => ({ id: a.id, title: a.pet!.name, start: new Date(a.requestedAt), end: new Date(new Date(a.requestedAt).getTime() + 1_800_000) })),
      },
    }, { eventContent: (arg: { event: { title: string } }) => h('div', { 'data-testid': 'calendar-event' }, arg.event.title) }))
  app.mount(host)
  // Done once events are on screen and a further frame adds none: a bare grid may fold some
  // crowded slots into "+n" links, so the count reached is not always 200.
  let shown = 0
  for (;;) {
    await painted()
    const now = host.querySelectorAll('[data-testid="calendar-event"]').length
    if (now > 0 && now === shown) break
    shown = now
  }
  const elapsed = performance.now() - start
  app.unmount()
  host.remove()
  return elapsed
}

;(window as unknown as { runCalendarBench: typeof run }).runCalendarBench = run
