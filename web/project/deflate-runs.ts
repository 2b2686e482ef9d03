// An entry deflated in runs apart from each other (in workers side by side, each as its text
// comes), joined into one entry. Every run but the last ends on a byte boundary with an empty
// stored block and no final block, so that the runs one after another are one deflate stream; the
// CRC of the whole is joined from the runs' CRCs and lengths, without reading the text again.
import { Deflate, ZipPassThrough } from 'fflate';
import { joinedBytes } from './zip-archive';
import type { PackedData } from './zip-writing';

/** A run of an entry's text, deflated, with the CRC and length of its text. */
export interface DeflatedRun {
  readonly crc: number;
  readonly size: number;
  readonly data: Uint8Array;
}

export interface RunDeflater {
  push(bytes: Uint8Array): void;
  /** The run; the last run of an entry is `final`. */
  end(final: boolean): DeflatedRun;
}

export function runDeflater(): RunDeflater {
  const out: Uint8Array[] = [];
  const deflate = new Deflate({ level: 6 }, (chunk) => out.push(chunk));
  const sum = new ZipPassThrough('');
  sum.ondata = () => undefined;
  let size = 0;
  return {
    push(bytes) {
      if (bytes.length === 0) return;
      sum.push(bytes, false);
      deflate.push(bytes, false);
      size += bytes.length;
    },
    end(final) {
      sum.push(new Uint8Array(0), true);
      if (final) deflate.push(new Uint8Array(0), true);
      // An empty run in the middle adds nothing to the stream.
      else if (size > 0) deflate.flush(true);
      return { crc: sum.crc >>> 0, size, data: joinedBytes(out) };
    },
  };
}

/** The bytes as one run. */
export function deflatedRun(bytes: Uint8Array, final: boolean): DeflatedRun {
  const run = runDeflater();
  run.push(bytes);
  return run.end(final);
}

// CRC-32 of a text joined from the CRCs of its two halves: appending n zero bits to the first
// half's register is a linear map over GF(2), applied by squaring the map of one zero bit.
const crcPolynomial = 0xedb88320;

function timesVector(matrix: Uint32Array, vector: number): number {
  let sum = 0;
  for (let i = 0; vector !== 0; i++, vector >>>= 1) if (vector & 1) sum ^= matrix[i];
  return sum >>> 0;
}

function squared(matrix: Uint32Array): Uint32Array {
  const out = new Uint32Array(32);
  for (let n = 0; n < 32; n++) out[n] = timesVector(matrix, matrix[n]);
  return out;
}

/** The CRC-32 of a text whose first part has `crcA` and whose second part has `crcB` and `lengthB` bytes. */
export function crc32Joined(crcA: number, crcB: number, lengthB: number): number {
  if (lengthB <= 0) return crcA >>> 0;
  // The map of one zero bit, then of two and four.
  let map: Uint32Array = new Uint32Array(32);
  map[0] = crcPolynomial;
  for (let n = 1; n < 32; n++) map[n] = 1 << (n - 1);
  map = squared(squared(map));
  let crc = crcA >>> 0;
  // Each further squaring is the map of twice as many zero bits: one byte first, then 2, 4, ...
  for (let bytes = lengthB; bytes > 0; bytes = Math.floor(bytes / 2)) {
    map = squared(map);
    if (bytes % 2 === 1) crc = timesVector(map, crc);
  }
  return (crc ^ crcB) >>> 0;
}

/** The entry of the runs in their order; the last must be final. */
export function joinedRuns(runs: readonly DeflatedRun[]): PackedData {
  let crc = 0;
  let size = 0;
  for (const run of runs) {
    crc = crc32Joined(crc, run.crc, run.size);
    size += run.size;
  }
  return { level: 6, crc, size, data: joinedBytes(runs.map((r) => r.data)) };
}
