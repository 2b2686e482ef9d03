// The DXF copy of a save is written in workers of its own: for drawings of curves (imported
// outlines) it is the biggest piece of a save's work, since every curve is turned into a fine
// polyline. A big drawing is split in two runs of entities, each written in its own worker side
// by side. The entities go over in slices, each a short task of the page; the workers write
// the text while the page writes the other documents, and hand it back stretch by stretch to
// be deflated, in order, in another worker meanwhile. Where the page has no workers (the unit
// tests in Node) the same work runs in place.
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { dxfExtents, dxfPart, joinedExtents, type DxfExtents, type DxfInput } from '../exchange/dxf-writer';
import { workerTask, type WorkerTask } from '../base/worker-task';
import { deflateStream } from './deflate-pool';
import type { PackedData } from './zip-writing';

export type DxfCopyWork =
  /** A part of a copy; the last part ends the text. */
  | { readonly kind: 'start'; readonly copy: number; readonly layers: readonly DrawingLayer[]; readonly last: boolean }
  | { readonly kind: 'entities'; readonly copy: number; readonly entities: readonly Entity[] }
  /** The box of the part's entities, once all are there. */
  | { readonly kind: 'extents'; readonly copy: number }
  /** The next stretch of the text, once all entities are there; the first part's begins with the head of the box of all. */
  | { readonly kind: 'next'; readonly copy: number; readonly head: DxfExtents | null };

export type DxfCopyAnswer =
  | { readonly kind: 'taken' }
  | { readonly kind: 'extents'; readonly box: DxfExtents }
  | { readonly kind: 'text'; readonly pieces: Uint8Array[]; readonly done: boolean };

interface Copy {
  readonly layers: readonly DrawingLayer[];
  readonly entities: Entity[];
  readonly last: boolean;
  text?: Generator<string>;
}

// The copies being made in this worker (or in place), by number.
const gathering = new Map<number, Copy>();

/** Text handed back at a time: the deflating of one stretch overlaps with writing the next. */
const stretchBytes = 2 << 20;

/** What the worker does with one message of a copy. */
export function doDxfCopyWork(work: DxfCopyWork): DxfCopyAnswer {
  if (work.kind === 'start') {
    gathering.set(work.copy, { layers: work.layers, entities: [], last: work.last });
    return { kind: 'taken' };
  }
  const copy = gathering.get(work.copy);
  if (!copy) throw new Error('DXF-Kopie unbekannt');
  if (work.kind === 'entities') {
    for (const e of work.entities) copy.entities.push(e);
    return { kind: 'taken' };
  }
  try {
    if (work.kind === 'extents') return { kind: 'extents', box: dxfExtents(copy.entities) };
    return nextStretch(work.copy, copy, work.head);
  } catch (error) {
    // The page asks no more of a failed copy: its entities must not stay in the worker.
    gathering.delete(work.copy);
    throw error;
  }
}

function nextStretch(number: number, copy: Copy, head: DxfExtents | null): DxfCopyAnswer {
  copy.text ??= dxfPart(copy, head, copy.last);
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

const copyTask = (): WorkerTask<DxfCopyWork, DxfCopyAnswer> =>
  workerTask<DxfCopyWork, DxfCopyAnswer>({
    start: () => new Worker(new URL('./project-dxf.worker.ts', import.meta.url), { type: 'module' }),
    inPlace: doDxfCopyWork,
    limitMs: 300_000,
    tooSlowText: 'Die DXF-Kopie ließ sich nicht in fünf Minuten schreiben.',
  });

/** The workers, one per part. */
const tasks = [copyTask(), copyTask()];

/**
 * Entities sent in one message: copying them for the worker is a task of the page (4,000 paths
 * of an imported SVG took 100-115 ms in the window under load).
 */
const entitiesPerSlice = 1000;

/** A drawing of more entities than this is written in two parts. */
const splitAbove = 4000;

let nextCopy = 1;

interface Part {
  readonly task: WorkerTask<DxfCopyWork, DxfCopyAnswer>;
  readonly copy: number;
  readonly entities: readonly Entity[];
}

/** The entities in runs, one per worker: a big drawing is split in two. */
function partsOf(input: DxfInput): Part[] {
  const { entities } = input;
  const half = entities.length > splitAbove ? Math.ceil(entities.length / 2) : entities.length;
  const runs = half < entities.length ? [entities.slice(0, half), entities.slice(half)] : [entities];
  return runs.map((run, i) => ({ task: tasks[i], copy: nextCopy++, entities: run }));
}

async function sendPart(part: Part, layers: readonly DrawingLayer[], last: boolean): Promise<DxfExtents> {
  const { task, copy, entities } = part;
  await task.run({ kind: 'start', copy, layers, last });
  for (let from = 0; from < entities.length; from += entitiesPerSlice) {
    await task.run({ kind: 'entities', copy, entities: entities.slice(from, from + entitiesPerSlice) });
  }
  const answer = await task.run({ kind: 'extents', copy });
  if (answer.kind !== 'extents') throw new Error('Die DXF-Kopie ließ sich nicht schreiben.');
  return answer.box;
}

/** The part's text, stretch by stretch to `take`. */
async function writePart(part: Part, head: DxfExtents | null, take: (pieces: Uint8Array[]) => void): Promise<void> {
  for (;;) {
    const answer = await part.task.run({ kind: 'next', copy: part.copy, head });
    if (answer.kind !== 'text') throw new Error('Die DXF-Kopie ließ sich nicht schreiben.');
    take(answer.pieces);
    if (answer.done) return;
  }
}

/**
 * The DXF copy of the entities and layers (`writeDxf`'s text), deflated: written in the workers
 * and deflated, stretch by stretch in the text's order as it comes, in a worker of the pool.
 */
export async function packDxfCopy(input: DxfInput): Promise<PackedData> {
  const parts = partsOf(input);
  // A part that fails while an earlier one is still awaited must not count as an unhandled
  // failure: each is marked handled at once, and the first failure awaited is the one thrown.
  const handled = <T>(p: Promise<T>): Promise<T> => {
    p.catch(() => undefined);
    return p;
  };
  try {
    const sent = parts.map((part, i) => handled(sendPart(part, input.layers, i === parts.length - 1)));
    const boxes = await Promise.all(sent);
    const box = boxes.reduce(joinedExtents);
    const stream = deflateStream();
    // The stretches of a later part wait on the page until the parts before it are done.
    let current = 0;
    const held: Uint8Array[][][] = parts.map(() => []);
    const written = parts.map((part, i) =>
      handled(
        writePart(part, i === 0 ? box : null, (pieces) => {
          if (i === current) stream.push(pieces);
          else held[i].push(pieces);
        }),
      ),
    );
    try {
      for (let i = 0; i < written.length; i++) {
        await written[i];
        current = i + 1;
        for (const pieces of held[current] ?? []) stream.push(pieces);
        if (current < held.length) held[current] = [];
      }
    } catch (error) {
      // Ended, so that the deflating worker lets go of what it has of the text.
      stream.end([]).catch(() => undefined);
      throw error;
    }
    return await stream.end([]);
  } finally {
    for (const part of parts) gathering.delete(part.copy);
  }
}
