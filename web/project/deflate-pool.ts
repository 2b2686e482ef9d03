// The entries of a project file are deflated side by side, each in one of a few workers, while
// the page writes the next entry's text. An entry whose text is itself written in a worker (the
// DXF copy) is deflated as a stream, piece by piece as its text comes. Where the page has no
// workers (the unit tests in Node) they are packed in place.
import { Deflate, ZipPassThrough } from 'fflate';
import { workerTask, type WorkerTask } from '../base/worker-task';
import { packData, type PackedData } from './zip-writing';

export type DeflateWork =
  | { readonly kind: 'pack'; readonly pieces: readonly Uint8Array[]; readonly level: 0 | 6 }
  /** The next pieces of a stream's text; the answer to the final ones is the packed entry. */
  | {
      readonly kind: 'stream';
      readonly stream: number;
      readonly first: boolean;
      readonly pieces: readonly Uint8Array[];
      readonly final: boolean;
    };

export const deflateTooSlowText = 'Die Projektdatei ließ sich nicht in fünf Minuten packen.';

/** Entries smaller than this are packed in place: a trip to a worker would cost more. */
const smallEntryBytes = 65_536;

/** The pieces' buffers, each once: handed to the worker, which leaves them unusable here. */
export function piecesHandedOver(work: DeflateWork): Transferable[] {
  const buffers = new Set<ArrayBuffer>();
  for (const p of work.pieces) if (p.buffer instanceof ArrayBuffer) buffers.add(p.buffer);
  return [...buffers];
}

/** The packed data's buffer, handed back. */
export const packedHandedBack = (packed: PackedData | null): Transferable[] =>
  packed && packed.data.buffer instanceof ArrayBuffer ? [packed.data.buffer] : [];

interface Stream {
  readonly deflate: Deflate;
  readonly sum: ZipPassThrough;
  readonly out: Uint8Array[];
  size: number;
}

// The streams being deflated in this worker (or in place), by number.
const streams = new Map<number, Stream>();

function joined(chunks: readonly Uint8Array[]): Uint8Array {
  const out = new Uint8Array(chunks.reduce((sum, c) => sum + c.length, 0));
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

/** What a worker of the pool does with an entry or with the next pieces of a stream. */
export function doDeflateWork(work: DeflateWork): PackedData | null {
  if (work.kind === 'pack') return packData(work.pieces, work.level);
  let stream = streams.get(work.stream);
  // A worker started afresh meanwhile (after a failure) lost the stream's beginning.
  if (!stream && !work.first) throw new Error('Anfang des Datenstroms fehlt');
  if (!stream) {
    const out: Uint8Array[] = [];
    const sum = new ZipPassThrough('');
    sum.ondata = () => undefined;
    stream = { deflate: new Deflate({ level: 6 }, (chunk) => out.push(chunk)), sum, out, size: 0 };
    streams.set(work.stream, stream);
  }
  const last = work.pieces.length - 1;
  work.pieces.forEach((p, i) => {
    stream.sum.push(p, work.final && i === last);
    stream.deflate.push(p, work.final && i === last);
    stream.size += p.length;
  });
  if (!work.final) return null;
  if (last < 0) {
    stream.sum.push(new Uint8Array(0), true);
    stream.deflate.push(new Uint8Array(0), true);
  }
  streams.delete(work.stream);
  return { level: 6, crc: stream.sum.crc >>> 0, size: stream.size, data: joined(stream.out) };
}

interface PoolWorker {
  readonly task: WorkerTask<DeflateWork, PackedData | null>;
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
    task: workerTask<DeflateWork, PackedData | null>({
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

async function runOn(worker: PoolWorker, work: DeflateWork, bytes: number): Promise<PackedData | null> {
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
  if (level === 0 || bytes < smallEntryBytes || typeof Worker === 'undefined') return doDeflateWork(work) as PackedData;
  return (await runOn(leastBusy(), work, bytes)) as PackedData;
}

/** An entry deflated (level 6) as its text comes, in one worker of the pool. */
export interface DeflateStream {
  /** The next pieces; their buffers are handed over. Calls are taken in order without waiting. */
  push(pieces: readonly Uint8Array[]): void;
  /** The last pieces, and the packed entry of all. */
  end(pieces: readonly Uint8Array[]): Promise<PackedData>;
}

let nextStream = 1;

export function deflateStream(): DeflateStream {
  const stream = nextStream++;
  const worker = typeof Worker === 'undefined' ? null : leastBusy();
  const pending: Promise<unknown>[] = [];
  let first = true;
  const send = (pieces: readonly Uint8Array[], final: boolean): Promise<PackedData | null> => {
    const work: DeflateWork = { kind: 'stream', stream, first, pieces, final };
    first = false;
    return worker ? runOn(worker, work, byteCount(pieces)) : Promise.resolve().then(() => doDeflateWork(work));
  };
  return {
    push(pieces) {
      const sent = send(pieces, false);
      sent.catch(() => undefined);
      pending.push(sent);
    },
    async end(pieces) {
      const packed = await send(pieces, true);
      await Promise.all(pending);
      if (!packed) throw new Error('Die Projektdatei ließ sich nicht packen.');
      return packed;
    },
  };
}
