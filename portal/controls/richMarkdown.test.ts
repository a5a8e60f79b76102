import { afterEach, describe, expect, it } from 'vitest'
import { Slice } from '@tiptap/pm/model'
import type { Editor, JSONContent } from '@tiptap/core'
import { markdownEditor } from './richMarkdown'

const editors: Editor[] = []
function open(markdown: string) {
  const editor = markdownEditor(markdown, document.createElement('div'))
  editors.push(editor)
  return editor
}
afterEach(() => editors.splice(0).forEach((editor) => editor.destroy()))

function nodeTypes(node: JSONContent): string[] {
  return [node.type ?? '', ...(node.content ?? []).flatMap(nodeTypes), ...(node.marks ?? []).map((mark) => `mark:${mark.type}`)]
}

function paste(editor: Editor, text: string, types = ['text/plain']) {
  const event = { clipboardData: { types, getData: (type: string) => (type === 'text/plain' ? text : '') } }
  return editor.view.someProp('handlePaste', (handle) => handle(editor.view, event as unknown as ClipboardEvent, Slice.empty))
}

// Each case builds real editors, which takes a while on a busy machine.
describe('rich-text markdown', { timeout: 30_000 }, () => {
  it('writes back what it reads, in its own dialect', () => {
    const cases: [string, string][] = [
      ['## Lớn\n\n### Nhỏ\n\nĐoạn **đậm** và *nghiêng*', '## Lớn\n\n### Nhỏ\n\nĐoạn **đậm** và *nghiêng*'],
      ['dòng một\ndòng hai', 'dòng một\ndòng hai'],
      ['* a\n* b', '- a\n- b'],
      ['+ a\n+ b', '- a\n- b'],
      ['- a\n\n- b', '- a\n- b'],
      ['1. một\n2. hai', '1. một\n2. hai'],
      ['> trích dẫn', '> trích dẫn'],
      ['[phòng khám](https://a.vn)', '[phòng khám](https://a.vn)'],
    ]
    for (const [input, written] of cases) {
      const first = open(input).getMarkdown()
      expect(first, input).toBe(written)
      expect(open(first).getMarkdown(), `again: ${input}`).toBe(written)
    }
    expect(nodeTypes(open('dòng một\ndòng hai').getJSON())).toContain('hardBreak')
  })

  it('shows tags as text and turns no bare address into a link', () => {
    const markdown = 'xem https://example.com nhé\n\n<img src=x onerror="window.pwned=1">\n\n<script>window.pwned=1</script> chữ <b>đậm</b>'
    const editor = open(markdown)
    const types = nodeTypes(editor.getJSON())
    expect(types).not.toContain('image')
    expect(types).not.toContain('mark:link')
    expect(types).not.toContain('mark:bold')
    expect(editor.getText()).toContain('<img src=x onerror="window.pwned=1">')
    expect(editor.getText()).toContain('<script>window.pwned=1</script> chữ <b>đậm</b>')
    expect(editor.view.dom.querySelector('img, script, b')).toBeNull()
    const written = editor.getMarkdown()
    expect(open(written).getText()).toBe(editor.getText())
  })

  it('drops links to scripts', () => {
    const editor = open('[bấm](javascript:alert(1))')
    const hrefs = [...editor.view.dom.querySelectorAll('a')].map((a) => a.getAttribute('href') ?? '')
    expect(hrefs.filter((href) => href.toLowerCase().includes('javascript'))).toEqual([])
    expect(editor.getText()).toContain('bấm')
  })

  it('reads pasted plain text as markdown and leaves pasted HTML to the editor', () => {
    const editor = open('')
    expect(paste(editor, '- thức ăn\n- nước sạch\n- đồ chơi')).toBe(true)
    const list = editor.getJSON().content?.find((node) => node.type === 'bulletList')
    expect(list?.content).toHaveLength(3)
    expect(editor.getMarkdown().trimEnd()).toBe('- thức ăn\n- nước sạch\n- đồ chơi')
    expect(paste(editor, '- a', ['text/plain', 'text/html'])).toBeFalsy()
  })
})
