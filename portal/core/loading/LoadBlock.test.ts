import { describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { ApiError } from '@/core/api'
import LoadBlock from './LoadBlock.vue'
import { useLoad } from './useLoad'

/** A block over a load whose answers the test scripts, one per request. */
function block(answers: (() => Promise<string[]>)[], emptyText?: string, keepOnFailure = false) {
  let next = 0
  const load = useLoad(() => answers[Math.min(next++, answers.length - 1)]!())
  const wrapper = mount(defineComponent(() => () => h(LoadBlock<string[]>, { load, failedText: 'Không thể tải lịch sử khám', emptyText, keepOnFailure }, {
    default: ({ data }: { data: string[] }) => h('ul', data.map((line) => h('li', line))),
  })))
  return { load, wrapper }
}

const failed = new ApiError({ method: 'GET', url: '/api/v1/x', status: 503, statusText: 'Service Unavailable', data: { message: 'Máy chủ đang bảo trì' } })

describe('LoadBlock', () => {
  it('shows loading, then the answer, and keeps the answer on screen while a reload runs', async () => {
    let release!: (lines: string[]) => void
    const { load, wrapper } = block([async () => ['Tiêm dại'], () => new Promise((resolve) => { release = resolve })])
    void load.reload()
    await wrapper.vm.$nextTick()
    expect(wrapper.find('[data-testid="load-loading"]').exists()).toBe(true)
    await flushPromises()
    expect(wrapper.text()).toContain('Tiêm dại')
    void load.reload()
    await wrapper.vm.$nextTick()
    expect(wrapper.text()).toContain('Tiêm dại')
    release(['Tẩy giun'])
    await flushPromises()
    expect(wrapper.text()).toContain('Tẩy giun')
  })

  it('shows a failure as failed with the reason and "Thử lại", never as empty, and retries', async () => {
    const { load, wrapper } = block([async () => { throw failed }, async () => []], 'Chưa có lịch sử khám')
    await load.reload()
    await flushPromises()
    expect(wrapper.find('[data-testid="load-failed"]').text()).toContain('Không thể tải lịch sử khám')
    expect(wrapper.text()).toContain('Máy chủ đang bảo trì')
    expect(wrapper.text()).not.toContain('Chưa có lịch sử khám')
    await wrapper.get('button').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="load-empty"]').text()).toBe('Chưa có lịch sử khám')
  })

  it('keeps the last answer through a failed reload when asked to, but not a failed first load', async () => {
    const { load, wrapper } = block([async () => { throw failed }, async () => ['Tiêm dại'], async () => { throw failed }], undefined, true)
    await load.reload()
    await flushPromises()
    expect(wrapper.find('[data-testid="load-failed"]').exists()).toBe(true)
    await load.reload()
    await load.reload()
    await flushPromises()
    expect(wrapper.find('[data-testid="load-failed"]').exists()).toBe(false)
    expect(wrapper.text()).toContain('Tiêm dại')
  })
})
