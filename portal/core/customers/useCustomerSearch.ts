import { computed, getCurrentScope, onScopeDispose, ref } from 'vue'
import { useApi } from '@/core/api'
import type { Customer } from '@/core/api/types'
import { useLoad } from '@/core/loading/useLoad'

/** How long typing must pause before a search goes to the service. */
export const CUSTOMER_SEARCH_DELAY_MS = 250
/** A picker shows one short page; staff narrow it by typing, never by scrolling a clinic's worth. */
export const CUSTOMER_SEARCH_SIZE = 10

/** How every picker names a customer. */
export function customerLabel(customer: Pick<Customer, 'fullName' | 'phone'>): string {
  return `${customer.fullName} - ${customer.phone ?? ''}`
}

/**
 * Customers found on the service as the user types, with the customers screen's matching rules
 * (word starts, Đ/đ folded, phone digits). The first page of an empty search answers at once;
 * a typed text waits for a pause; only the latest request's answer is kept.
 */
export function useCustomerSearch(options: { size?: number; delayMs?: number } = {}) {
  const api = useApi()
  const size = options.size ?? CUSTOMER_SEARCH_SIZE
  const delayMs = options.delayMs ?? CUSTOMER_SEARCH_DELAY_MS
  const text = ref('')
  const waiting = ref(false)
  let timer: ReturnType<typeof setTimeout> | undefined

  const load = useLoad(() => api.provider.getProviderCustomers({ search: text.value.trim() || undefined, page: 0, size }))

  function cancelTimer() {
    if (timer !== undefined) clearTimeout(timer)
    timer = undefined
  }

  function run() {
    cancelTimer()
    waiting.value = false
    return load.reload()
  }

  /** The user typed `next`: an empty text lists at once, anything else after the pause. */
  function search(next: string) {
    text.value = next
    cancelTimer()
    if (!next.trim()) {
      void run()
      return
    }
    waiting.value = true
    timer = setTimeout(() => void run(), delayMs)
  }

  if (getCurrentScope()) onScopeDispose(cancelTimer)

  const customers = computed<Customer[]>(() => load.data.value?.items ?? [])
  /** All matches on the service, of which `customers` is the first page. */
  const total = computed(() => load.data.value?.totalElements ?? customers.value.length)
  return {
    text,
    customers,
    total,
    /** Matches beyond the page shown, for a "keep typing" hint. */
    more: computed(() => Math.max(0, total.value - customers.value.length)),
    /** True from the first keystroke of a search until its answer: older results are not shown as the new ones. */
    loading: computed(() => waiting.value || load.loading.value),
    failed: computed(() => load.error.value !== null && !waiting.value && !load.loading.value),
    search,
    /** Asks again for the current text at once (after a failure). */
    retry: run,
  }
}

export type CustomerSearch = ReturnType<typeof useCustomerSearch>
