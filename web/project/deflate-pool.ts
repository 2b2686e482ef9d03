// The entries of a project file are deflated side by side, each in one of a few workers, while
// the page writes the next entry's text; a big text goes in runs as it is written, each encoded
// and deflated apart in the worker least busy. (The DXF copy, whose text is itself written in workers,
// is deflated there: see dxf-copy-work.ts.) Where the page has no workers (the unit tests in
// Node) they are packed in place.
import { workerTask, type WorkerTask } from '../base/worker-task';
import { runDeflater } from './deflate-runs';
import { packData, type PackedData } from './zip-writing';

export type DeflateWork =
  | { readonly kind: 'pack'; readonly pieces: readonly Uint8Array[]; readonly level: 0 | 6 }
  /**
   * Text to encode and deflate: a whole entry, or a run of it deflated apart from the others
   * (see deflate-runs.ts), the last run final.
   */
  | { readonly kind: 'text'; readonly texts: readonly string[]; readonly run: TextRun };

export type TextRun = 'whole' | 'more' | 'last';

export const deflateTooSlowText = 'Die Projektdatei ließ sich nicht in fünf Minuten packen.';

/** Entries smaller than this are packed in place: a trip to a worker would cost more. */
const smallEntryBytes = 65_536;

/** The pieces' buffers, each once: handed to the worker, which leaves them unusable here. */
export function piecesHandedOver(work: DeflateWork): Transferable[] {
  if (work.kind === 'text') return [];
  const buffers = new Set<ArrayBuffer>();
  for (const p of work.pieces) if (p.buffer instanceof ArrayBuffer) buffers.add(p.buffer);
  return [...buffers];
}

/** The packed data's buffer, handed back. */
export const packedHandedBack = (packed: PackedData): Transferable[] =>
  packed.data.buffer instanceof ArrayBuffer ? [packed.data.buffer] : [];

/** What a worker of the pool does with an entry or a run of one. */
export function doDeflateWork(work: DeflateWork): PackedData {
  if (work.kind === 'pack') return packData(work.pieces, work.level);
  const encoder = new TextEncoder();
  const bytes = work.texts.map((t) => encoder.encode(t));
  if (work.run === 'whole') return packData(bytes, 6);
  const run = runDeflater();
  for (const b of bytes) run.push(b);
  return { level: 6, ...run.end(work.run === 'last') };
}

interface PoolWorker {
  readonly task: WorkerTask<DeflateWork, PackedData>;
  /** Bytes given to it and not yet packed. */
  queued: number;
}

let pool: PoolWorker[] | null = null;

/** A worker per core the page may take beside its own, at most three: a project has three big texts. */
function poolSize(): number {
  const cores = typeof navigator === 'undefined' ? 2 : navigator.hardwareConcurrency || 2;
  return Math.max(1, Math.min(3, cores - 1));
}

function workers(): PoolWorker[] {
  pool ??= Array.from({ length: poolSize() }, () => ({
    task: workerTask<DeflateWork, PackedData>({
      start: () => new Worker(new URL('./project-deflate.worker.ts', import.meta.url), { type: 'module' }),
      inPlace: doDeflateWork,
      limitMs: 300_000,
      tooSlowText: deflateTooSlowText,
      transfer: piecesHandedOver,
    }),
    queued: 0,
  }));
  return pool;
}

function leastBusy(): PoolWorker {
  const all = workers();
  return all.reduce((least, w) => (w.queued < least.queued ? w : least), all[0]);
}

async function runOn(worker: PoolWorker, work: DeflateWork, bytes: number): Promise<PackedData> {
  worker.queued += bytes;
  try {
    return await worker.task.run(work);
  } finally {
    worker.queued -= bytes;
  }
}

const byteCount = (pieces: readonly Uint8Array[]): number => pieces.reduce((sum, p) => sum + p.length, 0);

/**
 * The pieces packed at the level, in the worker with the fewest bytes still to pack. The pieces'
 * buffers of an entry that goes to a worker are handed over: the caller must not use them
 * afterwards. Stored entries (the preview, whose bytes may still be shown) stay in place.
 */
export async function packInPool(pieces: readonly Uint8Array[], level: 0 | 6): Promise<PackedData> {
  const bytes = byteCount(pieces);
  const work: DeflateWork = { kind: 'pack', pieces, level };
  if (level === 0 || bytes < smallEntryBytes || typeof Worker === 'undefined') return doDeflateWork(work);
  return runOn(leastBusy(), work, bytes);
}

/**
 * The texts encoded and deflated, as a whole entry (with the bytes `packInPool` gives its bytes)
 * or as a run of one, in the worker with the fewest bytes still to pack. The texts are copied to
 * the worker, which spares the page their encoding.
 */
export async function packTextInPool(texts: readonly string[], run: TextRun): Promise<PackedData> {
  const chars = texts.reduce((sum, t) => sum + t.length, 0);
  const work: DeflateWork = { kind: 'text', texts, run };
  if ((run === 'whole' && chars < smallEntryBytes) || typeof Worker === 'undefined') return doDeflateWork(work);
  return runOn(leastBusy(), work, chars);
}
