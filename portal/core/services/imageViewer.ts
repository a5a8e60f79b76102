import { reactive } from 'vue'

const state = reactive({
  open: false,
  images: [] as string[],
  index: 0,
  zoomed: false,
})

function openImageViewer(images: readonly string[], startIndex = 0) {
  if (images.length === 0) return
  state.images = [...images]
  state.index = Math.min(Math.max(Math.trunc(startIndex) || 0, 0), images.length - 1)
  state.zoomed = false
  state.open = true
}

function close() {
  state.open = false
  state.zoomed = false
}

function goTo(index: number) {
  if (!Number.isInteger(index) || index < 0 || index >= state.images.length) return
  state.index = index
  state.zoomed = false
}

function step(by: number) {
  const count = state.images.length
  if (count < 2) return
  goTo((state.index + by + count) % count)
}

export const ImageViewerService = {
  state: state as Readonly<typeof state>,
  openImageViewer,
  close,
  next: () => step(1),
  prev: () => step(-1),
  goTo,
  toggleZoom: () => {
    state.zoomed = !state.zoomed
  },
}
