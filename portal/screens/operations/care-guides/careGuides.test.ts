import { describe, expect, it } from 'vitest'
import { ApiError } from '@/core/api'
import type { CareGuide } from '@/core/api/types/careGuide'
import {
  blankGuideForm, categoryOptions, dailyFailureText, formFromGuide, guideBody, optionLabel, shownGuides, speciesOptions,
  titleMissing,
} from './careGuides'

const guide = (id: string, status: string): CareGuide => ({
  id, title: id, species: 'DOG', ageStage: 'ALL', category: 'HEALTH', readMinutes: 3, status,
})

describe('care guides', () => {
  it('sends the cover reference only when the cover was changed', () => {
    const edited = formFromGuide({ ...guide('g', 'DRAFT'), coverImageUrl: 'http://x/files/guides/a.png', summary: null })
    expect(edited.coverPreview).toBe('http://x/files/guides/a.png')
    expect(edited.summary).toBe('')
    expect('coverImageRef' in guideBody(edited)).toBe(false)
    expect(guideBody({ ...edited, coverRef: '' }).coverImageRef).toBe('')
    expect(guideBody({ ...edited, coverRef: '/files/guides/b.png' }).coverImageRef).toBe('/files/guides/b.png')
  })

  it('refuses a title of blanks and sends any other title as typed', () => {
    expect(titleMissing({ ...blankGuideForm(), title: '  \t ' })).toBe(true)
    const form = { ...blankGuideForm(), title: '  Chó con  ' }
    expect(titleMissing(form)).toBe(false)
    expect(guideBody(form).title).toBe('  Chó con  ')
  })

  it('filters by status in the server order, anything unpublished being a draft', () => {
    const list = [guide('a', 'PUBLISHED'), guide('b', 'DRAFT'), guide('c', 'REVIEW'), guide('d', 'PUBLISHED')]
    expect(shownGuides(list, 'ALL').map((g) => g.id)).toEqual(['a', 'b', 'c', 'd'])
    expect(shownGuides(list, 'DRAFT').map((g) => g.id)).toEqual(['b', 'c'])
    expect(shownGuides(list, 'PUBLISHED').map((g) => g.id)).toEqual(['a', 'd'])
    expect(shownGuides([guide('a', 'PUBLISHED')], 'DRAFT')).toEqual([])
  })

  it('labels known values and shows unknown ones as they come', () => {
    expect(optionLabel(speciesOptions, 'ALL')).toBe('Chó & Mèo')
    expect(optionLabel(categoryOptions, 'HEALTH')).toBe('Sức khoẻ')
    expect(optionLabel(categoryOptions, 'TRAINING')).toBe('TRAINING')
  })

  it('tells a missing setup of the article of the day from other failures', () => {
    const failure = (status?: number) => new ApiError({ method: 'POST', url: '/x', status })
    expect(dailyFailureText(failure(422))).toBe('AI chưa cấu hình hoặc không tìm được nguồn — chưa sinh được bài.')
    expect(dailyFailureText(failure(500))).toBe('Không sinh được bài hôm nay. Thử lại sau.')
    expect(dailyFailureText(failure())).toBe('Không sinh được bài hôm nay. Thử lại sau.')
  })
})
