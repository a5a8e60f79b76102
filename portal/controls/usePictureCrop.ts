import { onBeforeUnmount, ref, watch } from 'vue'

/** Only files that say they are pictures go to the crop dialog. */
export function isImageFile(file: { type: string }): boolean {
  return file.type.startsWith('image/')
}

export interface PendingPicture {
  file: File
  preview: string
}

/**
 * A picture tile's life: a file picked by click or drop is refused unless it is an image,
 * goes through the crop dialog, and the cropped result waits as `pending` until the screen
 * saves it. Every preview URL is released once it is no longer shown. A refused file goes to
 * `notAnImage`, for the screen to say so in its own words.
 */
export function usePictureCrop(notAnImage: () => void) {
  const pending = ref<PendingPicture | null>(null)
  const cropSource = ref<{ preview: string; type: string } | null>(null)
  const cropOpen = ref(false)
  const dragging = ref(false)

  function setPending(next: PendingPicture | null) {
    if (pending.value) URL.revokeObjectURL(pending.value.preview)
    pending.value = next
  }

  function dropCropSource() {
    if (cropSource.value) URL.revokeObjectURL(cropSource.value.preview)
    cropSource.value = null
  }

  // Confirmed or cancelled, the uncropped picture is no longer needed once the dialog closes.
  watch(cropOpen, (open) => {
    if (!open) dropCropSource()
  })

  function take(file: File | undefined) {
    if (!file) return
    if (!isImageFile(file)) {
      notAnImage()
      return
    }
    dropCropSource()
    cropSource.value = { preview: URL.createObjectURL(file), type: file.type }
    cropOpen.value = true
  }

  function onChosen(event: Event) {
    const input = event.target as HTMLInputElement
    take(input.files?.[0])
    // Cleared so picking the same file again still fires a change.
    input.value = ''
  }

  function onDrop(event: DragEvent) {
    dragging.value = false
    take(event.dataTransfer?.files?.[0])
  }

  function onCropped(file: File) {
    setPending({ file, preview: URL.createObjectURL(file) })
  }

  onBeforeUnmount(() => {
    setPending(null)
    dropCropSource()
  })

  return { pending, cropSource, cropOpen, dragging, setPending, onChosen, onDrop, onCropped }
}
