import type { Schemas } from './common'

/** A staff user's notification (named apart from the browser's `Notification`). */
export type AppNotification = Schemas['AppNotification']
