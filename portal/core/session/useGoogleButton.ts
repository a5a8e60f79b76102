import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'
import { runtimeConfig } from '@/core/config/runtimeConfig'

interface GoogleIdentity {
  initialize(options: { client_id: string; callback: (response: { credential: string }) => void }): void
  renderButton(parent: HTMLElement, options: Record<string, unknown>): void
}

type GoogleWindow = Window & { google?: { accounts?: { id?: GoogleIdentity } } }

export type GoogleButtonState = 'loading' | 'ready' | 'failed'

const maxChecks = 50
const checkInterval = 100

/** The sign-in button script is only needed on the two screens that draw the button. */
function loadScript(src: string) {
  if (!src || document.querySelector(`script[data-google-sign-in]`)) return
  const script = document.createElement('script')
  script.src = src
  script.async = true
  script.defer = true
  script.dataset.googleSignIn = ''
  document.head.appendChild(script)
}

/**
 * Draws the browser sign-in button into `container` once the script is there: checks at once,
 * then every 100 ms, 50 checks in all; the ID token goes to `onCredential`.
 */
export function useGoogleButton(container: Ref<HTMLElement | null>, width: number, onCredential: (idToken: string) => void) {
  const state = ref<GoogleButtonState>('loading')
  let checks = 0
  let timer: ReturnType<typeof setTimeout> | undefined

  function check() {
    checks += 1
    const identity = (window as GoogleWindow).google?.accounts?.id
    if (identity && container.value) {
      try {
        identity.initialize({ client_id: runtimeConfig().googleClientId, callback: (response) => onCredential(response.credential) })
        identity.renderButton(container.value, { theme: 'outline', size: 'large', shape: 'rectangular', width, text: 'signin_with' })
        state.value = 'ready'
      } catch (error) {
        console.error('Failed to initialize Google Sign-In:', error)
        state.value = 'failed'
      }
      return
    }
    if (checks >= maxChecks) {
      state.value = 'failed'
      return
    }
    timer = setTimeout(check, checkInterval)
  }

  onMounted(() => {
    loadScript(runtimeConfig().googleScriptUrl)
    check()
  })
  onBeforeUnmount(() => clearTimeout(timer))
  return state
}
