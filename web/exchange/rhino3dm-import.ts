// 3DM files are read in a worker with a time limit: openNURBS takes seconds to minutes over some
// damaged files (a 1,200-byte one held the window for 13 s), and the window must keep answering.
import type { RhinoModule } from 'rhino3dm';
import { workerTask } from '../base/worker-task';
import { rhinoFromWasm, rhinoWasm } from './rhino3dm-loader';
import { read3dm, type Rhino3dmResult } from './rhino3dm-reader';

/** A file the library has not read within this time is refused. */
export const rhinoReadLimitMs = 15_000;
export const rhinoTooSlowText = 'Die 3DM-Datei ließ sich nicht in 15 s lesen und wird nicht übernommen.';

export interface Rhino3dmWork {
  readonly bytes: Uint8Array;
  /** The library's WebAssembly: the worker instantiates it once, without fetching. */
  readonly wasm: Uint8Array;
}

let workerModule: Promise<RhinoModule> | null = null;

/** The worker's side: the library made once per worker, then one file per request. */
export async function read3dmInWorker(work: Rhino3dmWork): Promise<Rhino3dmResult> {
  workerModule ??= rhinoFromWasm(work.wasm);
  return read3dm(await workerModule, work.bytes);
}

const reader = workerTask<Rhino3dmWork, Rhino3dmResult>({
  start: () => new Worker(new URL('./rhino3dm-read.worker.ts', import.meta.url), { type: 'module' }),
  inPlace: read3dmInWorker,
  limitMs: rhinoReadLimitMs,
  tooSlowText: rhinoTooSlowText,
});

/**
 * The file read off the page's thread, refused with `rhinoTooSlowText` after `rhinoReadLimitMs`.
 * Where the page has no workers it is read here with the library `load` gives.
 */
export async function read3dmFile(bytes: Uint8Array, load: () => Promise<RhinoModule>): Promise<Rhino3dmResult> {
  if (typeof Worker === 'undefined') return read3dm(await load(), bytes);
  return reader.run({ bytes, wasm: await rhinoWasm() });
}
