// Reading a big JSON document without holding the page for the whole of it. The documents of a
// project file (the drawing, the undo history) are one object whose bulk is one list (of
// entities); a scan over the bytes, done where the file is unpacked, finds that list and cuts it
// between its items about every quarter of a megabyte. The rest of the object and each piece of the list are
// then parsed one after the other, with pauses between them, into the value that parsing the
// whole text at once gives. A document that does not have that shape is parsed at once.
import type { PausableWork } from '../base/paused-work';

/**
 * Where a document's list lies and where it may be cut: [the position after its "[", the
 * position of its "]", then the positions of the commas between items where a piece ends].
 */
export type ListCuts = Int32Array;

const quote = 0x22;
const backslash = 0x5c;
const comma = 0x2c;
const colon = 0x3a;
const openBrace = 0x7b;
const closeBrace = 0x7d;
const openBracket = 0x5b;
const closeBracket = 0x5d;

const isSpace = (c: number): boolean => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;

/** 1 for the bytes the scan looks at (quote, braces, brackets, comma): most bytes are passed at one look. */
const marked = new Uint8Array(256);
for (const c of [0x22, 0x2c, 0x5b, 0x5d, 0x7b, 0x7d]) marked[c] = 1;

/** Bytes of list items in one piece, about. */
const pieceBytes = 1 << 18;

/**
 * The cuts of the list under `key` in a document that is one object, or null when the document
 * has no such list or a shape this reader does not take apart (any key written with an escape,
 * the key twice, text after the object): such a document is parsed at once. Does not check that
 * the text is JSON; the parsing of the pieces does.
 */
export function findListCuts(bytes: Uint8Array, key: string, every = pieceBytes): ListCuts | null {
  const wanted = new TextEncoder().encode(JSON.stringify(key));
  const n = bytes.length;
  let i = 0;
  // A byte order mark is taken away by the decoder before parsing.
  if (n >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) i = 3;
  while (i < n && isSpace(bytes[i])) i++;
  if (bytes[i] !== openBrace) return null;
  let depth = 0;
  let expectKey = false;
  let found = -1;
  let listStart = -1;
  let listEnd = -1;
  let lastCut = 0;
  const cuts: number[] = [];
  for (; i < n; i++) {
    const c = bytes[i];
    if (marked[c] === 0) continue;
    if (c === quote) {
      const start = i;
      for (i++; i < n && bytes[i] !== quote; i++) if (bytes[i] === backslash) i++;
      if (i >= n) return null;
      if (depth === 1 && expectKey) {
        expectKey = false;
        let escaped = false;
        for (let k = start + 1; k < i; k++) if (bytes[k] === backslash) escaped = true;
        if (escaped) return null;
        let same = i + 1 - start === wanted.length;
        for (let k = 0; same && k < wanted.length; k++) same = bytes[start + k] === wanted[k];
        if (same) {
          if (found >= 0) return null;
          found = i + 1;
        }
      }
      continue;
    }
    if (c === openBrace || c === openBracket) {
      depth++;
      if (depth === 1) expectKey = true;
      else if (depth === 2 && found >= 0 && listStart < 0) {
        // The list must follow its key directly: key, colon, the opening bracket.
        let k = found;
        while (k < i && isSpace(bytes[k])) k++;
        if (bytes[k] !== colon) return null;
        for (k++; k < i && isSpace(bytes[k]); k++);
        if (k !== i || c !== openBracket) return null;
        listStart = i + 1;
        lastCut = listStart;
      }
    } else if (c === closeBrace || c === closeBracket) {
      if (depth === 2 && listStart >= 0 && listEnd < 0) {
        // The list's own closing bracket: it is replaced when the text around is parsed.
        if (c !== closeBracket) return null;
        listEnd = i;
      }
      depth--;
      if (depth === 0) {
        for (i++; i < n; i++) if (!isSpace(bytes[i])) return null;
        break;
      }
    } else if (c === comma) {
      if (depth === 1) expectKey = true;
      else if (depth === 2 && listStart >= 0 && listEnd < 0 && i - lastCut >= every) {
        cuts.push(i);
        lastCut = i;
      }
    }
  }
  if (depth !== 0 || listStart < 0 || listEnd < 0) return null;
  return Int32Array.from([listStart, listEnd, ...cuts]);
}

/**
 * The value of the document's JSON text (UTF-8 bytes), as `JSON.parse` of the whole text gives
 * it, read in pieces along the cuts with a place to pause after each; at once without cuts.
 * Throws SyntaxError where parsing the whole text would.
 */
export function* parseInPieces(bytes: Uint8Array, key: string, cuts: ListCuts | null): PausableWork<unknown> {
  if (!cuts) return JSON.parse(new TextDecoder().decode(bytes));
  const [start, end] = cuts;
  // The text around the list, as the whole text's decoder reads it (a leading byte order mark
  // dropped); the pieces within keep every character.
  const around = new TextDecoder();
  const within = new TextDecoder('utf-8', { ignoreBOM: true });
  const head = around.decode(bytes.subarray(0, start));
  const doc: unknown = JSON.parse(`${head}]${within.decode(bytes.subarray(end + 1))}`);
  yield;
  const list: unknown[] = [];
  const ends = [...cuts.subarray(2), end];
  let from = start;
  for (const to of ends) {
    const part: unknown = JSON.parse(`[${within.decode(bytes.subarray(from, to))}]`);
    // Every piece holds at least one item, or the commas around it would not be JSON.
    if (!Array.isArray(part) || (part.length === 0 && ends.length > 1)) throw new SyntaxError('empty item in list');
    for (const item of part) list.push(item);
    from = to + 1;
    yield;
  }
  (doc as Record<string, unknown>)[key] = list;
  return doc;
}
