import { createApp } from 'vue'
import { createPinia } from 'pinia'
import '@fortawesome/fontawesome-free/css/fontawesome.min.css'
import '@fortawesome/fontawesome-free/css/solid.min.css'
import '@fortawesome/fontawesome-free/css/regular.min.css'
import './style.css'
import App from './App.vue'
import { runtimeConfig } from './config/runtimeConfig'
import { popupTextsKey } from '@/controls/popupTexts'
import { startLocale, t } from './i18n'
import { platform } from './platform'
import { createAppRouter } from './router'
import { reportFatalError } from './frame/fatalError'

// Start-up marks: the shell's start-up benchmark reads them to tell script cost from render cost.
performance.mark('ternova:entry')
startLocale()
document.title = 'Ternova'

const app = createApp(App)
app.config.errorHandler = (error) => reportFatalError(error)
app.provide(popupTextsKey, { confirm: () => t('common.confirm'), cancel: () => t('common.cancel') })
app.use(createPinia())
app.use(createAppRouter())

const measurementId = runtimeConfig().ga4MeasurementId
if (measurementId) platform().startAnalytics(measurementId)

app.mount('#app')
performance.mark('ternova:mounted')
