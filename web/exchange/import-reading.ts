// Reading DXF and SVG files for the import without stopping the window: the bytes go to a worker,
// which decodes and reads them and sends the curves back in parts, with reports of how far it has
// come. Where no worker can be started (tests, a page without workers) the file is read here.
import { decodeDxf } from './dxf-text';
import { type DxfCurve, type DxfResult, readDxf } from './dxf-reader';
import type { Curve2D } from '../geometry/curve';
import { type SvgResult, readSvg } from './svg-reader';

export type ImportReadKind = 'dxf' | 'svg';

export interface ImportReadRequest {
  readonly kind: ImportReadKind;
  readonly bytes: Uint8Array;
}

/** What the worker sends: progress, the curves in parts, then the rest of the result or the failure. */
export type ImportReadReply =
  | { readonly type: 'progress'; readonly share: number }
  | { readonly type: 'curves'; readonly curves: readonly (DxfCurve | Curve2D)[] }
  | { readonly type: 'done'; readonly result: Omit<DxfResult, 'curves'> | Omit<SvgResult, 'curves'> }
  | { readonly type: 'error'; readonly message: string };

/**
 * Files from this size on are read in a worker; smaller ones take well under 100 ms here, also
 * in a page whose reader code is not yet compiled (a DXF of 620 kB takes 85 ms then, 36 ms
 * after). SVG costs far more per byte than DXF (a path of Béziers takes about 50 µs to read in
 * 150 bytes).
 */
export const workerFromBytes: Readonly<Record<ImportReadKind, number>> = { dxf: 1 << 18, svg: 1 << 16 };

/**
 * Values (records and arrays) per message: the page takes a part in, copying each of its values,
 * in a few milliseconds. A DXF line is five values, a path of a dozen Béziers a hundred.
 */
export const valuesPerReply = 32768;

/** About how many values a curve (or a DXF curve with its plane) is copied as. */
export function curveValues(c: DxfCurve | Curve2D): number {
  if ('layer' in c) return 2 + curveValues(c.curve);
  switch (c.type) {
    case 'polyline':
      return 2 + c.points.length;
    case 'nurbs':
      return 3 + c.points.length + (c.weights ? 1 : 0);
    case 'polycurve': {
      let n = 2;
      for (const s of c.segments) n += curveValues(s);
      return n;
    }
    default:
      return 3;
  }
}

/** The curves in parts of at most `budget` values each (a larger curve alone), in order. */
export function replyParts<C extends DxfCurve | Curve2D>(curves: readonly C[], budget = valuesPerReply): C[][] {
  const parts: C[][] = [];
  let part: C[] = [];
  let values = 0;
  for (const c of curves) {
    const n = curveValues(c);
    if (part.length > 0 && values + n > budget) {
      parts.push(part);
      part = [];
      values = 0;
    }
    part.push(c);
    values += n;
  }
  if (part.length > 0) parts.push(part);
  return parts;
}

type ResultOf<K extends ImportReadKind> = K extends 'dxf' ? DxfResult : SvgResult;

/** Reads in this thread, as the worker does. */
export function readHere<K extends ImportReadKind>(kind: K, bytes: Uint8Array, progress?: (share: number) => void): ResultOf<K> {
  const result = kind === 'dxf' ? readDxf(decodeDxf(bytes), progress) : readSvg(new TextDecoder('utf-8').decode(bytes), progress);
  return result as ResultOf<K>;
}

function startWorker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  try {
    return new Worker(new URL('./import-reader-worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
}

/**
 * Reads a DXF or SVG file in a worker; `progress` hears the share read (0…1). Fails with the
 * reader's message; a worker that cannot start leaves the reading to this thread.
 */
export function readInBackground<K extends ImportReadKind>(kind: K, bytes: Uint8Array, progress?: (share: number) => void): Promise<ResultOf<K>> {
  // A small file is read here in less time than a worker takes to start.
  const worker = bytes.length >= workerFromBytes[kind] ? startWorker() : null;
  // Read here, the read is a task of its own and its curves come in a next one: the step that takes
  // them in is as long as the read again (into a large drawing, both near 50 ms).
  if (!worker) {
    return new Promise<ResultOf<K>>((resolve, reject) => {
      setTimeout(() => {
        try {
          const result = readHere(kind, bytes, progress);
          setTimeout(() => resolve(result), 0);
        } catch (error) {
          reject(error);
        }
      }, 0);
    });
  }
  return new Promise<ResultOf<K>>((resolve, reject) => {
    const curves: (DxfCurve | Curve2D)[] = [];
    let heard = false;
    const finish = () => worker.terminate();
    worker.addEventListener('message', (event: MessageEvent<ImportReadReply>) => {
      heard = true;
      const reply = event.data;
      if (reply.type === 'progress') progress?.(reply.share);
      else if (reply.type === 'curves') {
        for (const c of reply.curves) curves.push(c);
      } else if (reply.type === 'done') {
        finish();
        resolve({ ...reply.result, curves } as unknown as ResultOf<K>);
      } else {
        finish();
        reject(new Error(reply.message));
      }
    });
    worker.addEventListener('error', (event) => {
      finish();
      if (!heard) {
        // The worker did not load: the file is read here instead.
        event.preventDefault();
        try {
          resolve(readHere(kind, bytes, progress));
        } catch (error) {
          reject(error);
        }
      } else reject(new Error(event.message || 'Der Lesevorgang wurde abgebrochen.'));
    });
    const request: ImportReadRequest = { kind, bytes };
    worker.postMessage(request);
  });
}
