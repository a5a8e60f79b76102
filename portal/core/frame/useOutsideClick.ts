import { onBeforeUnmount, onMounted, type Ref } from 'vue'

/** Calls `handler` when a press lands outside the element (menus close that way). */
export function useOutsideClick(element: Ref<HTMLElement | null>, handler: () => void) {
  const listener = (event: Event) => {
    const target = event.target as Node | null
    if (element.value && target && !element.value.contains(target)) handler()
  }
  onMounted(() => document.addEventListener('pointerdown', listener))
  onBeforeUnmount(() => document.removeEventListener('pointerdown', listener))
}
