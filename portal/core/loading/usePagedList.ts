import { getCurrentScope, onScopeDispose, ref, type Ref } from 'vue'

export interface PagedList {
  /** The page shown, counted from 1. */
  page: Ref<number>
  pageSize: Ref<number>
  /** The table's page buttons. */
  showPage(page: number): void
  /** The table's size picker. The old page may not exist at the new size, so the list starts over. */
  showPageSize(size: number): void
  /** A filter changed: its rows start at the first page. */
  filterChanged(): void
  /** The search text changed: it counts as a filter change once typing pauses. */
  searchTyped(): void
}

export interface PagedListOptions {
  /** Fetches the page shown; left out where the screen pages rows it already holds. */
  reload?: () => unknown
  /** How long typing must pause before the search counts; without it, at once. */
  searchDelayMs?: number
}

/**
 * The page and page size of a list screen and what moving them does. The screen keeps its own
 * filters (and persists `page` and `pageSize` with them); it calls `filterChanged` after setting one.
 */
export function usePagedList(options: PagedListOptions = {}): PagedList {
  const page = ref(1)
  const pageSize = ref(10)
  let searchTimer: ReturnType<typeof setTimeout> | undefined

  function load() {
    void options.reload?.()
  }

  function showPage(next: number) {
    page.value = next
    load()
  }

  function showPageSize(size: number) {
    pageSize.value = size
    page.value = 1
    load()
  }

  function filterChanged() {
    page.value = 1
    load()
  }

  function cancelSearch() {
    if (searchTimer !== undefined) clearTimeout(searchTimer)
    searchTimer = undefined
  }

  function searchTyped() {
    cancelSearch()
    if (!options.searchDelayMs) return filterChanged()
    searchTimer = setTimeout(() => {
      searchTimer = undefined
      filterChanged()
    }, options.searchDelayMs)
  }

  // A search still waiting when the screen closes must not load into a screen that is gone.
  if (getCurrentScope()) onScopeDispose(cancelSearch)

  return { page, pageSize, showPage, showPageSize, filterChanged, searchTyped }
}
