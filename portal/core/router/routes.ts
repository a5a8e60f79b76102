import type { Component } from 'vue'
import type { RouteRecordRaw } from 'vue-router'

type Loader = () => Promise<Component | { default: Component }>

// Screens are found by their agreed file; until a screen's file exists its route shows the
// "Đang phát triển" placeholder, so a screen lands without touching this table.
const screenFiles = import.meta.glob<Component | { default: Component }>([
  '/screens/**/*Screen.vue',
  '/core/user-settings/*Screen.vue',
])

const placeholder: Loader = () => import('@/core/frame/PlaceholderScreen.vue')

function screen(file: string): Loader {
  return screenFiles[`/${file}`] ?? placeholder
}

/** Routes shown inside the frame; `frame: false` routes stand alone. */
export const routes: RouteRecordRaw[] = [
  { path: '/', component: screen('screens/clinical/dashboard/DashboardScreen.vue') },
  { path: '/login', component: () => import('@/core/session/LoginScreen.vue'), meta: { frame: false } },
  { path: '/invite/:token', component: () => import('@/core/session/InviteScreen.vue'), meta: { frame: false } },
  { path: '/appointments', component: screen('screens/clinical/appointments/AppointmentsScreen.vue') },
  { path: '/appointments/:id', component: screen('screens/clinical/appointments/AppointmentDetailScreen.vue') },
  { path: '/appointments/:id/receipt', component: screen('screens/clinical/appointments/ReceiptScreen.vue'), meta: { frame: false } },
  { path: '/reminders', component: screen('screens/operations/reminders/RemindersScreen.vue') },
  { path: '/customers', component: screen('screens/clinical/customers/CustomersScreen.vue') },
  { path: '/customers/:id', component: screen('screens/clinical/customers/CustomerDetailScreen.vue') },
  { path: '/records', component: screen('screens/clinical/records/RecordsScreen.vue') },
  { path: '/records/new', component: screen('screens/clinical/records/RecordEditorScreen.vue') },
  { path: '/records/:id', component: screen('screens/clinical/records/RecordDetailScreen.vue') },
  { path: '/records/:id/edit', component: screen('screens/clinical/records/RecordEditorScreen.vue') },
  { path: '/messages', component: screen('screens/operations/messages/MessagesScreen.vue') },
  { path: '/reviews', component: screen('screens/operations/reviews/ReviewsScreen.vue') },
  { path: '/care-guides', component: screen('screens/operations/care-guides/CareGuidesScreen.vue') },
  { path: '/services', component: screen('screens/operations/services/ServicesScreen.vue') },
  { path: '/inventory', component: screen('screens/operations/inventory/InventoryScreen.vue') },
  { path: '/reports', component: screen('screens/operations/reports/ReportsScreen.vue') },
  { path: '/settings', component: screen('screens/operations/settings/SettingsScreen.vue') },
  { path: '/user-settings', component: screen('core/user-settings/UserSettingsScreen.vue') },
  { path: '/:pathMatch(.*)*', component: () => import('@/core/frame/NotFoundScreen.vue'), meta: { frame: false } },
]
