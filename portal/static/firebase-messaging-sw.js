// Push service worker. The page registers it with the push settings in its query string, since a
// worker cannot read the page's settings. Without a push project it only handles notification
// clicks.
const settings = Object.fromEntries(new URL(self.location.href).searchParams)

self.addEventListener('install', () => self.skipWaiting())
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()))

if (settings.projectId) {
  // The push client's compatibility build ships with the portal, same origin and same version as
  // the page's client, so no outside code runs here.
  importScripts('/firebase-sdk/firebase-app-compat.js', '/firebase-sdk/firebase-messaging-compat.js')
  self.firebase.initializeApp({
    apiKey: settings.apiKey,
    authDomain: settings.authDomain,
    projectId: settings.projectId,
    messagingSenderId: settings.messagingSenderId,
    appId: settings.appId,
  })
  self.firebase.messaging().onBackgroundMessage((payload) => {
    const notification = payload.notification || {}
    return self.registration.showNotification(notification.title || 'Lumora AI', {
      body: notification.body || '',
      icon: '/favicon.ico',
      badge: '/favicon.ico',
      data: payload.data || {},
    })
  })
}

self.addEventListener('notificationclick', (event) => {
  event.notification.close()
  event.waitUntil(
    self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then((windows) => {
      const open = windows.find((client) => typeof client.focus === 'function')
      return open ? open.focus() : self.clients.openWindow('/')
    }),
  )
})
