import type { Appointment } from '@/core/api/types'
import { bookedServices, servicesText } from '@/core/appointments/appointmentFormat'

function element(tag: string, className: string, text?: string): HTMLElement {
  const node = document.createElement(tag)
  node.className = className
  if (text !== undefined) node.textContent = text
  return node
}

/**
 * The face of a booking in the time grid: pet and time, then owner and services. Built as plain
 * DOM rather than a component per event, so a full week paints as fast as a bare grid; every
 * text goes in as text.
 */
export function calendarEventContent(appointment: Appointment, timeText: string): HTMLElement {
  const card = element('div', 'flex h-full flex-col overflow-hidden px-1 text-xs leading-tight')
  card.dataset.testid = 'calendar-event'
  const heading = element('div', 'flex items-center justify-between gap-1 font-semibold')
  heading.append(element('span', 'truncate', appointment.pet?.name || 'Thú cưng'), element('span', '', timeText))
  const owner = appointment.customer?.fullName ?? ''
  const services = bookedServices(appointment).length > 0 ? ` · ${servicesText(appointment)}` : ''
  card.append(heading, element('div', 'truncate opacity-80', owner + services))
  return card
}
