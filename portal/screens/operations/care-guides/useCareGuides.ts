import { ref, watch } from 'vue'
import { useApi } from '@/core/api'
import type { CareGuide, CareGuideRequest } from '@/core/api/types/careGuide'
import { useAction } from '@/core/loading/useAction'
import { useLoad } from '@/core/loading/useLoad'
import { SnackbarService } from '@/core/services/snackbar'
import { blankGuideForm, dailyFailureText, formFromGuide, guideBody, isPublished, type GuideForm } from './careGuides'

/**
 * The care-guides screen's data: the guides, the guide open in the editor, and what staff do
 * to them (write, have a draft written, publish, delete).
 */
export function useCareGuides() {
  const api = useApi()

  const list = useLoad(async () => {
    const answer = await api.careGuide.list()
    return Array.isArray(answer) ? answer : []
  })
  watch(list.error, (error) => { if (error) SnackbarService.error('Không tải được danh sách cẩm nang') })
  const reload = () => void list.reload()

  // The editor: the guide being edited (null for a new one) and the form it starts from.
  const editorOpen = ref(false)
  const editing = ref<string | null>(null)
  const editorStart = ref<GuideForm>(blankGuideForm())

  function writeNew() {
    editing.value = null
    editorStart.value = blankGuideForm()
    editorOpen.value = true
  }

  const edit = useAction((id: string) => api.careGuide.get(id), {
    failure: 'Không mở được bài viết',
    done: (guide) => {
      editing.value = guide.id
      editorStart.value = formFromGuide(guide)
      editorOpen.value = true
    },
  })

  const save = useAction((id: string | null, form: GuideForm) => (id ? api.careGuide.update(id, guideBody(form)) : api.careGuide.create(guideBody(form))), {
    success: (_, id) => (id ? 'Đã lưu bài viết' : 'Đã tạo bài viết'),
    failure: 'Không lưu được bài viết',
    done: () => {
      editorOpen.value = false
      reload()
    },
  })

  /** A written draft opens in the editor, since staff read it before it goes out. */
  const generate = useAction((request: CareGuideRequest) => api.careGuide.generate(request), {
    success: 'AI đã tạo bản nháp — xem lại và chỉnh trước khi xuất bản',
    failure: 'AI chưa tạo được nội dung. Thử lại hoặc viết tay.',
    done: (draft) => void list.reload().then(() => edit.run(draft.id)),
  })

  const generateDaily = useAction(() => api.careGuide.generateDaily(), {
    success: (guide) => `Đã sinh & xuất bản: "${guide.title}"`,
    failure: (error) => dailyFailureText(error),
    done: reload,
  })

  const togglePublished = useAction((guide: CareGuide) => api.careGuide.setPublished(guide.id, !isPublished(guide)), {
    key: (guide) => guide.id,
    success: (_, guide) => (isPublished(guide) ? 'Đã gỡ khỏi xuất bản' : 'Đã xuất bản'),
    failure: 'Không cập nhật được trạng thái',
    done: reload,
  })

  const remove = useAction((guide: CareGuide) => api.careGuide.remove(guide.id), {
    success: 'Đã xoá bài viết',
    failure: 'Không xoá được bài viết',
    done: reload,
  })

  reload()

  return { list, editorOpen, editing, editorStart, writeNew, edit, save, generate, generateDaily, togglePublished, remove }
}
