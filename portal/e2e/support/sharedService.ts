import { inject } from 'vitest'

/**
 * Restarts the shared service on 8080 over the same data, with these options added to its
 * usual ones; a scenario that adds any restarts it again without them before it ends, so the
 * files after it find the service as the run started it.
 */
export async function restartSharedService(extraArgs: string[] = []) {
  const response = await fetch(`${inject('serviceControl')}/restart`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ extraArgs }),
  })
  if (!response.ok) throw new Error(`the shared service did not restart: ${response.status} ${await response.text()}`)
}
