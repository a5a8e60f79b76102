import { onBeforeUnmount, shallowRef } from 'vue'
import { compressImage } from '@/controls/compressImage'
import { SnackbarService } from '@/core/services/snackbar'
import { screenPhotos } from './recordEditor'

export interface PickedPhoto {
  file: File
  /** An object URL for the preview; released when the photo is removed or the screen closes. */
  preview: string
}

/** Photos picked for upload after the save, each compressed first and previewed. */
export function usePhotoPicks() {
  const photos = shallowRef<PickedPhoto[]>([])

  async function add(files: readonly File[]) {
    const { accepted, tooLarge } = screenPhotos(files)
    for (const file of tooLarge) SnackbarService.error(`Ảnh "${file.name}" vượt quá 15MB, vui lòng chọn ảnh khác`)
    for (const file of accepted) {
      const compressed = await compressImage(file)
      photos.value = [...photos.value, { file: compressed, preview: URL.createObjectURL(compressed) }]
    }
  }

  function remove(index: number) {
    const photo = photos.value[index]
    if (photo) URL.revokeObjectURL(photo.preview)
    photos.value = photos.value.filter((_, i) => i !== index)
  }

  function clear() {
    for (const photo of photos.value) URL.revokeObjectURL(photo.preview)
    photos.value = []
  }

  onBeforeUnmount(clear)
  return { photos, add, remove, clear }
}

export type PhotoPicks = ReturnType<typeof usePhotoPicks>
