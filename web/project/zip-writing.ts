// Writing a ZIP archive from entries that were deflated one by one beforehand, so that the
// entries of a big project can be deflated side by side, each in a worker of its own, while the
// page writes the next one. Each entry is deflated as fflate's `zipSync` deflates it and the
// archive is laid out as `zipSync` lays it out (local header and data per entry, then the central
// directory), so the file has the same bytes as one packed at once.
import { deflateSync } from 'fflate';
import { crc32, joinedBytes } from './zip-archive';

/** The data of one entry packed: deflated (level 6) or stored (level 0). */
export interface PackedData {
  readonly level: 0 | 6;
  /** CRC-32 of the unpacked bytes. */
  readonly crc: number;
  /** Unpacked size in bytes. */
  readonly size: number;
  readonly data: Uint8Array;
}

/** The archive would need zip64 records, which no project of a size the reader accepts needs. */
export const archiveTooBigText = 'Die Projektdatei wäre größer als 4 GB und lässt sich so nicht speichern.';

/** An entry's bytes (in pieces, joined in order) packed at the level. */
export function packData(pieces: readonly Uint8Array[], level: 0 | 6): PackedData {
  const bytes = joinedBytes(pieces);
  return { level, crc: crc32(bytes), size: bytes.length, data: level === 0 ? bytes : deflateSync(bytes, { level }) };
}

/** An entry of the archive: its name and its packed data. */
export type PackedEntry = readonly [name: string, packed: PackedData];

/** The MS-DOS date and time of a moment in local time, as ZIP headers carry it (two-second steps). */
function dosTime(mtime: number): number {
  const d = new Date(mtime);
  const year = d.getFullYear() - 1980;
  if (year < 0 || year > 119) throw new RangeError('date not representable in ZIP file');
  return ((year << 25) | ((d.getMonth() + 1) << 21) | (d.getDate() << 16) | (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1)) >>> 0;
}

const localSize = 30;
const centralSize = 46;
const endSize = 22;
const utf8NameFlag = 0x800;
const most32 = 0xffffffff;

/** The archive of the entries in their order, every entry carrying the time `mtime`. */
export function writeArchive(entries: readonly PackedEntry[], mtime: number): Uint8Array {
  const encoder = new TextEncoder();
  const names = entries.map(([name]) => encoder.encode(name));
  let localTotal = 0;
  let centralTotal = 0;
  entries.forEach(([, e], i) => {
    localTotal += localSize + names[i].length + e.data.length;
    centralTotal += centralSize + names[i].length;
  });
  if (entries.length > 0xffff || localTotal > most32 || entries.some(([, e]) => e.size > most32)) throw new Error(archiveTooBigText);
  const out = new Uint8Array(localTotal + centralTotal + endSize);
  const v = new DataView(out.buffer);
  const time = dosTime(mtime);
  // Fields both headers share, from the version needed to the extra field's length (0).
  const common = (at: number, e: PackedData, name: Uint8Array, flags: number): number => {
    v.setUint16(at, 20, true);
    v.setUint16(at + 2, flags, true);
    v.setUint16(at + 4, e.level === 0 ? 0 : 8, true);
    v.setUint32(at + 6, time, true);
    v.setUint32(at + 10, e.crc >>> 0, true);
    v.setUint32(at + 14, e.data.length, true);
    v.setUint32(at + 18, e.size, true);
    v.setUint16(at + 22, name.length, true);
    return at + 26;
  };
  let at = 0;
  let central = localTotal;
  entries.forEach(([text, e], i) => {
    const name = names[i];
    const flags = name.length !== text.length ? utf8NameFlag : 0;
    v.setUint32(at, 0x04034b50, true);
    let p = common(at + 4, e, name, flags);
    out.set(name, p);
    out.set(e.data, p + name.length);
    v.setUint32(central, 0x02014b50, true);
    v.setUint16(central + 4, 20, true);
    // Comment length, disk, internal and external attributes stay 0; then the local header's offset.
    p = common(central + 6, e, name, flags) + 14;
    v.setUint32(p - 4, at, true);
    out.set(name, p);
    central = p + name.length;
    at += localSize + name.length + e.data.length;
  });
  v.setUint32(central, 0x06054b50, true);
  v.setUint16(central + 8, entries.length, true);
  v.setUint16(central + 10, entries.length, true);
  v.setUint32(central + 12, centralTotal, true);
  v.setUint32(central + 16, localTotal, true);
  return out;
}
