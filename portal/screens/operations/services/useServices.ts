import { watch } from 'vue'
import { useApi } from '@/core/api'
import type { Service } from '@/core/api/types'
import { useAction } from '@/core/loading/useAction'
import { useLoad } from '@/core/loading/useLoad'
import { SnackbarService } from '@/core/services/snackbar'
import { customBody, formValues, type ServiceForm } from './catalog'

/** The services screen's data: the catalogue (templates and the clinic's own) and the owner's changes to it. */
export function useServices() {
  const api = useApi()

  const list = useLoad(async () => {
    const answer = await api.provider.getProviderServices()
    return Array.isArray(answer) ? answer : []
  })
  watch(list.error, (error) => { if (error) SnackbarService.error('Không thể tải danh sách dịch vụ') })
  const reload = () => void list.reload()

  const configure = useAction((service: Service, form: ServiceForm) => api.provider.upsertProviderService({ serviceId: service.serviceId, ...formValues(form) }), {
    success: 'Lưu cấu hình dịch vụ thành công',
    failure: 'Lưu cấu hình dịch vụ thất bại',
    done: reload,
  })

  const saveCustom = useAction((service: Service | null, form: ServiceForm) => (service
    ? api.provider.updateCustomProviderService(service.serviceId, customBody(form))
    : api.provider.createCustomProviderService(customBody(form))), {
    success: (_, service) => (service ? 'Cập nhật dịch vụ thành công' : 'Thêm dịch vụ thành công'),
    failure: 'Lưu dịch vụ thất bại',
    done: reload,
  })

  /** The switch moves at once; a refusal puts it back. */
  const setStatus = useAction(async (service: Service, isActive: boolean) => {
    const previous = service.isActive
    service.isActive = isActive
    try {
      await api.provider.setProviderServiceStatus(service.providerServiceId!, isActive)
    } catch (error) {
      service.isActive = previous
      throw error
    }
  }, {
    key: (service) => service.serviceId,
    success: (_, __, isActive) => (isActive ? 'Đã bật dịch vụ' : 'Đã tắt dịch vụ'),
    failure: 'Cập nhật trạng thái thất bại',
  })

  const remove = useAction((service: Service) => api.provider.deleteProviderService(service.providerServiceId!), {
    success: (_, service) => (service.custom ? 'Đã xóa dịch vụ' : 'Đã gỡ cấu hình dịch vụ'),
    failure: 'Xóa dịch vụ thất bại',
    done: reload,
  })

  reload()

  return { list, configure, saveCustom, setStatus, remove }
}
