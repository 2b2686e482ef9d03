// Reading a ZIP archive the way `unzip` does: through its central directory, which holds every
// entry's sizes, CRC and the offset of its local header. Walking the local headers instead breaks
// on archives written to a pipe (sizes only in a data descriptor after the data), where the data
// itself may hold the descriptor's signature.
import { Inflate, ZipPassThrough } from 'fflate';

export interface ArchiveEntry {
  readonly name: string;
  /** 0 stored, 8 deflated; anything else cannot be read. */
  readonly method: number;
  readonly flags: number;
  readonly crc: number;
  readonly packedSize: number;
  readonly size: number;
  readonly localOffset: number;
}

/** The archive is no ZIP, is damaged, or uses something this reader does not support. */
export class ArchiveFormatError extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = 'ArchiveFormatError';
  }
}

/** The bytes unpacked so far went over the allowed total. */
export class ArchiveTooLargeError extends Error {
  constructor() {
    super('archive unpacks to more than allowed');
    this.name = 'ArchiveTooLargeError';
  }
}

const endSignature = 0x06054b50;
const end64LocatorSignature = 0x07064b50;
const end64Signature = 0x06064b50;
const centralSignature = 0x02014b50;
const localSignature = 0x04034b50;
const zip64ExtraId = 0x0001;
const utf8NameFlag = 0x800;
const encryptedFlag = 0x1;
const maxCommentLength = 0xffff;

const damaged = (reason: string): never => {
  throw new ArchiveFormatError(reason);
};

function view(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

function u64(v: DataView, at: number): number {
  // Past 2^53 the number is no longer exact; such an archive is far beyond any limit anyway.
  return v.getUint32(at, true) + v.getUint32(at + 4, true) * 0x1_0000_0000;
}

function need(v: DataView, at: number, length: number): void {
  if (at < 0 || at + length > v.byteLength) damaged('cut short');
}

function findEnd(v: DataView): number {
  const last = v.byteLength - 22;
  const first = Math.max(0, last - maxCommentLength);
  for (let at = last; at >= first; at--) {
    if (v.getUint32(at, true) === endSignature) return at;
  }
  return damaged('no end of central directory');
}

interface DirectoryPlace {
  readonly count: number;
  readonly offset: number;
  readonly size: number;
}

function directoryPlace(v: DataView): DirectoryPlace {
  const end = findEnd(v);
  let count = v.getUint16(end + 10, true);
  let size = v.getUint32(end + 12, true);
  let offset = v.getUint32(end + 16, true);
  const locator = end - 20;
  if ((count === 0xffff || size === 0xffffffff || offset === 0xffffffff) && locator >= 0) {
    if (v.getUint32(locator, true) === end64LocatorSignature) {
      const record = u64(v, locator + 8);
      need(v, record, 56);
      if (v.getUint32(record, true) !== end64Signature) damaged('bad zip64 end record');
      count = u64(v, record + 32);
      size = u64(v, record + 40);
      offset = u64(v, record + 48);
    }
  }
  need(v, offset, size);
  return { count, offset, size };
}

function decodeName(raw: Uint8Array, utf8: boolean): string {
  if (utf8) return new TextDecoder().decode(raw);
  // Names without the UTF-8 mark are read byte for byte, as earlier versions of the program did.
  let out = '';
  for (let i = 0; i < raw.length; i += 4096) out += String.fromCharCode(...raw.subarray(i, i + 4096));
  return out;
}

/**
 * The archive's entries as its central directory lists them, without unpacking anything.
 * Throws `ArchiveFormatError` when the directory is missing or damaged.
 */
export function readArchiveDirectory(bytes: Uint8Array): ArchiveEntry[] {
  const v = view(bytes);
  if (v.byteLength < 22) damaged('too short');
  const place = directoryPlace(v);
  const entries: ArchiveEntry[] = [];
  let at = place.offset;
  const stop = place.offset + place.size;
  for (let i = 0; i < place.count; i++) {
    need(v, at, 46);
    if (at + 46 > stop || v.getUint32(at, true) !== centralSignature) damaged('bad central directory entry');
    const flags = v.getUint16(at + 8, true);
    const method = v.getUint16(at + 10, true);
    const crc = v.getUint32(at + 16, true);
    let packedSize = v.getUint32(at + 20, true);
    let size = v.getUint32(at + 24, true);
    const nameLength = v.getUint16(at + 28, true);
    const extraLength = v.getUint16(at + 30, true);
    const commentLength = v.getUint16(at + 32, true);
    let localOffset = v.getUint32(at + 42, true);
    need(v, at + 46, nameLength + extraLength + commentLength);
    const name = decodeName(bytes.subarray(at + 46, at + 46 + nameLength), (flags & utf8NameFlag) !== 0);
    // Sizes and offset that do not fit 32 bits are in the zip64 extra field, in this order.
    let extra = at + 46 + nameLength;
    const extraEnd = extra + extraLength;
    while (extra + 4 <= extraEnd) {
      const id = v.getUint16(extra, true);
      const length = v.getUint16(extra + 2, true);
      if (id === zip64ExtraId) {
        let field = extra + 4;
        const fieldEnd = Math.min(field + length, extraEnd);
        const take = (): number => {
          if (field + 8 > fieldEnd) damaged('short zip64 field');
          const value = u64(v, field);
          field += 8;
          return value;
        };
        if (size === 0xffffffff) size = take();
        if (packedSize === 0xffffffff) packedSize = take();
        if (localOffset === 0xffffffff) localOffset = take();
      }
      extra += 4 + length;
    }
    entries.push({ name, method, flags, crc, packedSize, size, localOffset });
    at = extraEnd + commentLength;
  }
  return entries;
}

/** Where the entry's packed data starts, checked against its local header. */
function dataStart(v: DataView, entry: ArchiveEntry): number {
  need(v, entry.localOffset, 30);
  if (v.getUint32(entry.localOffset, true) !== localSignature) damaged('bad local header');
  const start = entry.localOffset + 30 + v.getUint16(entry.localOffset + 26, true) + v.getUint16(entry.localOffset + 28, true);
  need(v, start, entry.packedSize);
  return start;
}

/** Packed bytes handed to the inflater at a time: bounds what one step can unpack. */
const inflateSlice = 16_384;

/** How many more unpacked bytes the reader may produce; shared by all entries of one archive. */
export interface UnpackBudget {
  remaining: number;
}

/** The chunks one after another (the one chunk itself when there is one). */
export function joinedBytes(chunks: readonly Uint8Array[], length = chunks.reduce((sum, c) => sum + c.length, 0)): Uint8Array {
  if (chunks.length === 1) return chunks[0];
  const out = new Uint8Array(length);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

/**
 * The entry's unpacked bytes. The bytes actually inflated are counted against the budget rather than
 * the size the archive declares (which only serves the size test before unpacking), and the result
 * must have the CRC-32 the directory gives.
 * Throws `ArchiveTooLargeError` past the budget and `ArchiveFormatError` for damaged data.
 */
export function unpackEntry(bytes: Uint8Array, entry: ArchiveEntry, budget: UnpackBudget): Uint8Array {
  if (entry.flags & encryptedFlag) damaged('encrypted entry');
  if (entry.method !== 0 && entry.method !== 8) damaged('unsupported compression');
  const start = dataStart(view(bytes), entry);
  const packed = bytes.subarray(start, start + entry.packedSize);
  let out: Uint8Array;
  if (entry.method === 0) {
    budget.remaining -= packed.length;
    if (budget.remaining < 0) throw new ArchiveTooLargeError();
    out = packed.slice();
  } else {
    const chunks: Uint8Array[] = [];
    let length = 0;
    let ended = false;
    const inflater = new Inflate((chunk, final) => {
      length += chunk.length;
      budget.remaining -= chunk.length;
      if (budget.remaining < 0) throw new ArchiveTooLargeError();
      chunks.push(chunk);
      if (final) ended = true;
    });
    try {
      if (packed.length === 0) inflater.push(packed, true);
      for (let at = 0; at < packed.length && !ended; at += inflateSlice) {
        const next = Math.min(packed.length, at + inflateSlice);
        inflater.push(packed.subarray(at, next), next === packed.length);
      }
    } catch (error) {
      if (error instanceof ArchiveTooLargeError) throw error;
      damaged('bad deflate data');
    }
    if (!ended) damaged('deflate data cut short');
    out = joinedBytes(chunks, length);
  }
  if (crc32(out) !== entry.crc) damaged('CRC mismatch');
  return out;
}

/** CRC-32 of the bytes, as ZIP stores it (unsigned). */
export function crc32(bytes: Uint8Array): number {
  const sum = new ZipPassThrough('');
  sum.ondata = () => undefined;
  sum.push(bytes, true);
  return sum.crc >>> 0;
}
