// The DXF copy of a save is written in a worker of its own: for drawings of curves (imported
// outlines) it is the biggest piece of a save's work, since every curve is turned into a fine
// polyline. The entities go over in slices, each a short task of the page; the worker writes
// the text while the page writes the other documents, and hands it back stretch by stretch to
// be deflated in another worker meanwhile. Where the page has
// no workers (the unit tests in Node) the same work runs in place.
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { dxfPieces, type DxfInput } from '../exchange/dxf-writer';
import { workerTask } from '../base/worker-task';
import { deflateStream } from './deflate-pool';
import type { PackedData } from './zip-writing';

export type DxfCopyWork =
  | { readonly kind: 'start'; readonly copy: number; readonly layers: readonly DrawingLayer[] }
  | { readonly kind: 'entities'; readonly copy: number; readonly entities: readonly Entity[] }
  /** The next stretch of the text, once all entities are there. */
  | { readonly kind: 'next'; readonly copy: number };

export type DxfCopyAnswer = { readonly kind: 'taken' } | { readonly kind: 'text'; readonly pieces: Uint8Array[]; readonly done: boolean };

interface Copy {
  readonly layers: readonly DrawingLayer[];
  readonly entities: Entity[];
  text?: Generator<string>;
}

// The copies being made in this worker (or in place), by number.
const gathering = new Map<number, Copy>();

/** Text handed back at a time: the deflating of one stretch overlaps with writing the next. */
const stretchBytes = 2 << 20;

/** What the worker does with one message of a copy. */
export function doDxfCopyWork(work: DxfCopyWork): DxfCopyAnswer {
  if (work.kind === 'start') {
    gathering.set(work.copy, { layers: work.layers, entities: [] });
    return { kind: 'taken' };
  }
  const copy = gathering.get(work.copy);
  if (!copy) throw new Error('DXF-Kopie unbekannt');
  if (work.kind === 'entities') {
    for (const e of work.entities) copy.entities.push(e);
    return { kind: 'taken' };
  }
  try {
    return nextStretch(work.copy, copy);
  } catch (error) {
    // The page asks no more of a failed copy: its entities must not stay in the worker.
    gathering.delete(work.copy);
    throw error;
  }
}

function nextStretch(number: number, copy: Copy): DxfCopyAnswer {
  copy.text ??= dxfPieces(copy);
  const encoder = new TextEncoder();
  const pieces: Uint8Array[] = [];
  let bytes = 0;
  while (bytes < stretchBytes) {
    const step = copy.text.next();
    if (step.done) {
      gathering.delete(number);
      return { kind: 'text', pieces, done: true };
    }
    if (step.value === '') continue;
    const piece = encoder.encode(step.value);
    pieces.push(piece);
    bytes += piece.length;
  }
  return { kind: 'text', pieces, done: false };
}

/** The text's buffers, handed back. */
export const dxfCopyHandedBack = (answer: DxfCopyAnswer): Transferable[] =>
  answer.kind === 'text' ? answer.pieces.flatMap((p) => (p.buffer instanceof ArrayBuffer ? [p.buffer] : [])) : [];

const task = workerTask<DxfCopyWork, DxfCopyAnswer>({
  start: () => new Worker(new URL('./project-dxf.worker.ts', import.meta.url), { type: 'module' }),
  inPlace: doDxfCopyWork,
  limitMs: 300_000,
  tooSlowText: 'Die DXF-Kopie ließ sich nicht in fünf Minuten schreiben.',
});

/** Entities sent in one message: copying them for the worker is a task of the page. */
const entitiesPerSlice = 4000;

let nextCopy = 1;

/**
 * The DXF copy of the entities and layers (`writeDxf`'s text), deflated: written in the worker
 * and deflated, stretch by stretch as the text comes, in a worker of the pool.
 */
export async function packDxfCopy(input: DxfInput): Promise<PackedData> {
  const copy = nextCopy++;
  try {
    await task.run({ kind: 'start', copy, layers: input.layers });
    for (let from = 0; from < input.entities.length; from += entitiesPerSlice) {
      await task.run({ kind: 'entities', copy, entities: input.entities.slice(from, from + entitiesPerSlice) });
    }
    const stream = deflateStream();
    for (;;) {
      let answer: DxfCopyAnswer;
      try {
        answer = await task.run({ kind: 'next', copy });
        if (answer.kind !== 'text') throw new Error('Die DXF-Kopie ließ sich nicht schreiben.');
      } catch (error) {
        // Ended, so that the deflating worker lets go of what it has of the text.
        stream.end([]).catch(() => undefined);
        throw error;
      }
      if (answer.done) return await stream.end(answer.pieces);
      stream.push(answer.pieces);
    }
  } finally {
    gathering.delete(copy);
  }
}
