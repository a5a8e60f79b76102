import { inflateSync } from 'node:zlib'

/**
 * The text Chromium printed into a PDF, enough to tell what a printed page holds: its page count
 * and the text of its text-showing operators, mapped back to Unicode through each font's
 * ToUnicode map. It reads what Chromium writes (plain objects, Flate streams with direct
 * lengths, Type0 fonts with Identity-H codes and hex strings), not PDFs in general.
 */
export interface PdfText {
  pages: number
  /** Text runs in drawing order, a space between runs. */
  text: string
}

interface PdfObject {
  dict: string
  stream?: Buffer
}

function readObjects(pdf: Buffer): Map<number, PdfObject> {
  const raw = pdf.toString('latin1')
  const objects = new Map<number, PdfObject>()
  for (const header of raw.matchAll(/(\d+) 0 obj\b/g)) {
    const start = header.index! + header[0].length
    const end = raw.indexOf('endobj', start)
    const streamAt = raw.indexOf('stream', start)
    if (streamAt < 0 || streamAt > end) {
      objects.set(Number(header[1]), { dict: raw.slice(start, end) })
      continue
    }
    const dict = raw.slice(start, streamAt)
    const length = Number(/\/Length (\d+)(?! \d+ R)/.exec(dict)?.[1] ?? NaN)
    const dataAt = streamAt + 'stream'.length + (raw[streamAt + 6] === '\r' ? 2 : 1)
    const data = pdf.subarray(dataAt, dataAt + length)
    objects.set(Number(header[1]), { dict, stream: dict.includes('/FlateDecode') ? inflateSync(data) : data })
  }
  return objects
}

const utf16 = (hex: string) => Buffer.from(hex, 'hex').swap16().toString('utf16le')

/** Code (hex, upper case) → text, from a ToUnicode CMap. */
function readCMap(cmap: string): Map<string, string> {
  const codes = new Map<string, string>()
  for (const block of cmap.matchAll(/beginbfchar([\s\S]*?)endbfchar/g)) {
    for (const [, code, text] of block[1]!.matchAll(/<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>/g)) codes.set(code!.toUpperCase(), utf16(text!))
  }
  for (const block of cmap.matchAll(/beginbfrange([\s\S]*?)endbfrange/g)) {
    for (const [, low, high, first] of block[1]!.matchAll(/<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>/g)) {
      const width = low!.length
      const base = parseInt(first!, 16)
      for (let code = parseInt(low!, 16); code <= parseInt(high!, 16); code += 1) {
        const unit = (base + code - parseInt(low!, 16)).toString(16).padStart(first!.length, '0')
        codes.set(code.toString(16).toUpperCase().padStart(width, '0'), utf16(unit))
      }
    }
  }
  return codes
}

export function pdfText(pdf: Buffer): PdfText {
  const objects = readObjects(pdf)
  const fonts = new Map<string, Map<string, string>>()
  const contents: number[] = []
  let pages = 0
  for (const { dict } of objects.values()) {
    if (!/\/Type \/Page\b(?!s)/.test(dict)) continue
    pages += 1
    for (const [, name, ref] of (/\/Font <<([\s\S]*?)>>/.exec(dict)?.[1] ?? '').matchAll(/\/(\w+) (\d+) 0 R/g)) {
      const toUnicode = /\/ToUnicode (\d+) 0 R/.exec(objects.get(Number(ref))?.dict ?? '')?.[1]
      const cmap = toUnicode ? objects.get(Number(toUnicode))?.stream?.toString('latin1') : undefined
      if (cmap) fonts.set(name!, readCMap(cmap))
    }
    for (const [, ref] of (/\/Contents (\[[^\]]*\]|\d+ 0 R)/.exec(dict)?.[1] ?? '').matchAll(/(\d+) 0 R/g)) contents.push(Number(ref))
  }

  const runs: string[] = []
  for (const ref of contents) {
    const ops = objects.get(ref)?.stream?.toString('latin1') ?? ''
    let codes = new Map<string, string>()
    const decode = (hex: string) => {
      const width = codes.keys().next().value?.length ?? 4
      let text = ''
      for (let i = 0; i < hex.length; i += width) text += codes.get(hex.slice(i, i + width).toUpperCase()) ?? ''
      return text
    }
    for (const op of ops.matchAll(/\/(\w+) [\d.]+ Tf|<([0-9A-Fa-f]*)> ?Tj|\[([^\]]*)\] ?TJ/g)) {
      if (op[1]) codes = fonts.get(op[1]) ?? new Map()
      else if (op[2] !== undefined) runs.push(decode(op[2]))
      else runs.push([...op[3]!.matchAll(/<([0-9A-Fa-f]*)>/g)].map((m) => decode(m[1]!)).join(''))
    }
  }
  return { pages, text: runs.join(' ').normalize('NFC') }
}
