import { computed, ref, watch, type Ref } from 'vue'
import { errorStatus, useApi } from '@/core/api'
import type { Pet } from '@/core/api/types'
import { useLoad } from '@/core/loading/useLoad'

/** One customer with their pets, the pet being looked at, and the catalogue the booking popup offers. */
export function useCustomerDetail(customerId: Ref<string>, wantedPet: Ref<string | undefined> = ref(undefined)) {
  const api = useApi()

  const customer = useLoad(() => api.provider.getProviderCustomerById(customerId.value), { key: customerId })
  const services = useLoad(() => api.provider.getProviderServices())
  void services.reload()
  const selectedPet = ref<Pet | null>(null)

  // The previous customer's card stays out of sight while another one loads; the same customer
  // reloading (after a pet was added) keeps its card, and with it a note still being typed.
  const shown = computed(() => (customer.data.value?.id === customerId.value ? customer.data.value : null))
  const notFound = computed(() => errorStatus(customer.error.value) === 404 || (!customer.loading.value && customer.data.value === null))
  const pets = computed(() => shown.value?.pets ?? [])
  const unclaimed = computed(() => shown.value?.status === 'UNCLAIMED')

  watch(customer.data, (answer) => { selectedPet.value = answer?.pets?.find((pet) => pet.id === wantedPet.value) ?? answer?.pets?.[0] ?? null })

  /** After a correction the corrected pet stays selected. */
  async function reloadKeeping(petId: string | undefined) {
    await customer.reload()
    selectedPet.value = pets.value.find((pet) => pet.id === petId) ?? selectedPet.value
  }

  return { customer, services, selectedPet, shown, notFound, pets, unclaimed, reloadKeeping }
}
