import { Editor, Extension, type AnyExtension } from '@tiptap/core'
import HardBreak from '@tiptap/extension-hard-break'
import { Markdown } from '@tiptap/markdown'
import { Plugin, PluginKey } from '@tiptap/pm/state'
import StarterKit from '@tiptap/starter-kit'
import DOMPurify from 'dompurify'
import { Marked } from 'marked'

/**
 * The markdown dialect of rich-text content: "-" bullets, tight lists, a single line break
 * inside a paragraph is a hard break, and HTML is text like any other. Content comes from the
 * network and goes out to pet owners, so a tag in it is shown as written, never interpreted.
 */
function markdownParser() {
  const parser = new Marked({ gfm: true, breaks: true })
  // Returning nothing (rather than false) makes marked skip its own tokenizer: tags stay text,
  // and bare web addresses stay text too instead of becoming links.
  parser.use({ tokenizer: { html: () => undefined, tag: () => undefined, url: () => undefined } })
  return parser
}

// The parser's single line break is a hard break, so one is written back the same way instead
// of as two trailing spaces nobody can see.
const LineBreak = HardBreak.extend({ renderMarkdown: () => '\n' })

/** Plain text pasted into the editor is read as markdown, so a pasted list becomes a list. */
const PasteMarkdown = Extension.create({
  name: 'pasteMarkdown',
  addProseMirrorPlugins() {
    const editor = this.editor
    return [
      new Plugin({
        key: new PluginKey('pasteMarkdown'),
        props: {
          handlePaste(_view, event) {
            const data = event.clipboardData
            if (!data || data.types.includes('text/html') || !editor.markdown) return false
            const text = data.getData('text/plain')
            if (!text) return false
            return editor.commands.insertContent(editor.markdown.parse(text))
          },
          // Pasted HTML only ever becomes document nodes, but it is cleaned first all the same.
          transformPastedHTML: (html) => DOMPurify.sanitize(html),
        },
      }),
    ]
  },
})

/** The extensions of the rich-text editor: those the toolbar offers, and markdown in and out. */
export function richTextExtensions(): AnyExtension[] {
  return [
    StarterKit.configure({
      hardBreak: false,
      underline: false,
      link: { autolink: false, linkOnPaste: false, openOnClick: false },
    }),
    LineBreak,
    Markdown.configure({ marked: markdownParser() as unknown as typeof import('marked').marked }),
    PasteMarkdown,
  ]
}

/** A detached editor over `markdown`, for reading and writing content without a screen. */
export function markdownEditor(markdown: string, element?: HTMLElement) {
  return new Editor({ element, extensions: richTextExtensions(), content: markdown, contentType: 'markdown' })
}

/** The same content as the editor writes it back. */
export function normalizeMarkdown(markdown: string): string {
  const editor = markdownEditor(markdown)
  try {
    return editor.getMarkdown()
  } finally {
    editor.destroy()
  }
}
