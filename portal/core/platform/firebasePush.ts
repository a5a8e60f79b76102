import { getApps, initializeApp, type FirebaseApp } from 'firebase/app'
import { getMessaging, getToken, isSupported, onMessage } from 'firebase/messaging'
import type { PushSdk } from './push'

/** The web push client, in its own chunk: only a configured deployment ever loads it. */
export const firebasePush: PushSdk = {
  isSupported,
  app: (settings) => getApps()[0] ?? initializeApp(settings),
  getToken: (app, vapidKey, serviceWorkerRegistration) =>
    getToken(getMessaging(app as FirebaseApp), { vapidKey, serviceWorkerRegistration }),
  onMessage: (app, handler) => onMessage(getMessaging(app as FirebaseApp), (payload) => handler(payload)),
}
