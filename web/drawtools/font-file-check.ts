// A look at a font file's structure before the font library parses it. The library trusts the
// counts and ranges it reads: a character map whose range groups span all 2^32 codes makes it
// fill a map entry per code until the page runs out of memory (an 18 KB file was enough), which
// no error handling can catch. Such files are refused here, in time linear in the file.
import { unzlibSync } from 'fflate';

/** Codes a character map may map in all: every Unicode code point once. */
const maxMappedCodes = 0x110000;
/** Largest character map table unpacked from a WOFF file for the look. */
const maxWoffCmapBytes = 16 * 1_048_576;

interface Table {
  readonly tag: string;
  readonly bytes: DataView;
}

function tagAt(view: DataView, at: number): string {
  return String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
}

/** The tables of an SFNT (TrueType, OpenType) or WOFF file; null when the directory is damaged. */
function tablesOf(bytes: Uint8Array): Table[] | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (view.byteLength < 12) return null;
  const woff = tagAt(view, 0) === 'wOFF';
  if (woff && view.byteLength < 44) return null;
  const count = view.getUint16(woff ? 12 : 4);
  const first = woff ? 44 : 12;
  const size = woff ? 20 : 16;
  if (count === 0 || first + count * size > view.byteLength) return null;
  const tables: Table[] = [];
  for (let i = 0; i < count; i++) {
    const at = first + i * size;
    const tag = tagAt(view, at);
    const offset = view.getUint32(at + (woff ? 4 : 8));
    const length = view.getUint32(at + (woff ? 8 : 12));
    if (offset + length > view.byteLength) return null;
    if (tag !== 'cmap') continue;
    let data = bytes.subarray(offset, offset + length);
    if (woff && length < view.getUint32(at + 12)) {
      if (view.getUint32(at + 12) > maxWoffCmapBytes) return null;
      try {
        data = unzlibSync(data);
      } catch {
        return null;
      }
    }
    tables.push({ tag, bytes: new DataView(data.buffer, data.byteOffset, data.byteLength) });
  }
  return tables;
}

/** Whether the character map's range groups (formats 12 and 13) stay within Unicode. */
function soundCmap(cmap: DataView): boolean {
  if (cmap.byteLength < 4) return false;
  const subtables = cmap.getUint16(2);
  if (4 + subtables * 8 > cmap.byteLength) return false;
  for (let i = 0; i < subtables; i++) {
    const offset = cmap.getUint32(4 + i * 8 + 4);
    if (offset + 2 > cmap.byteLength) continue; // the library does not reach it either
    const format = cmap.getUint16(offset);
    if (format !== 12 && format !== 13) continue;
    if (offset + 16 > cmap.byteLength) return false;
    const groups = cmap.getUint32(offset + 12);
    if (offset + 16 + groups * 12 > cmap.byteLength) return false;
    let codes = 0;
    for (let g = 0; g < groups; g++) {
      const at = offset + 16 + g * 12;
      const start = cmap.getUint32(at);
      const end = cmap.getUint32(at + 4);
      if (end < start || end > 0x10ffff) return false;
      codes += end - start + 1;
      if (codes > maxMappedCodes) return false;
    }
  }
  return true;
}

/** False for a file whose structure would make the font library exhaust the page's memory. */
export function fontFileLooksSound(bytes: Uint8Array): boolean {
  const tables = tablesOf(bytes);
  if (!tables) return false;
  return tables.every((t) => t.tag !== 'cmap' || soundCmap(t.bytes));
}
