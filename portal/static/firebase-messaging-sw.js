// Push service worker. The page registers it with the push settings in its query string;
// with no push project configured it only takes control and stays idle.
const settings = Object.fromEntries(new URL(self.location.href).searchParams)

self.addEventListener('install', () => self.skipWaiting())
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()))

self.addEventListener('push', (event) => {
  if (!settings.projectId || !event.data) return
  let payload
  try {
    payload = event.data.json()
  } catch {
    return
  }
  const notification = payload.notification || {}
  event.waitUntil(
    self.registration.showNotification(notification.title || 'Ternova', {
      body: notification.body || '',
      icon: '/icon-512.png',
      data: payload.data || {},
    }),
  )
})
