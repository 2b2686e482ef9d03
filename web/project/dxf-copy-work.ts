// The DXF copy of a save is written in workers of its own: for drawings of curves (imported
// outlines) it is the biggest piece of a save's work, since every curve is turned into a fine
// polyline. A big drawing is split in runs of entities, each written and deflated in its own
// worker side by side. The entities go over in slices weighed by their numbers, each a short task
// of the page; a worker takes a slice at once and writes and deflates it afterwards, so that the
// page sends the next slice meanwhile and the copy is done soon after the last slice arrives,
// while the page writes the other documents. The head, which needs the box of all entities, is
// written last on the page, and the runs are joined behind it. Where the page has no workers (the
// unit tests in Node) the same work runs in place.
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { dxfPartWriter, extentsTracker, joinedExtents, type DxfExtents, type DxfInput, type DxfPartWriter } from '../exchange/dxf-writer';
import { workerTask, type WorkerTask } from '../base/worker-task';
import { deflatedRun, joinedRuns, runDeflater, type DeflatedRun, type RunDeflater } from './deflate-runs';
import { entityWeight } from './drawing-json';
import type { PackedData } from './zip-writing';

export type DxfCopyWork =
  /** A run of a copy's entities; the last run ends the text. */
  | { readonly kind: 'start'; readonly copy: number; readonly layers: readonly DrawingLayer[]; readonly last: boolean }
  | { readonly kind: 'entities'; readonly copy: number; readonly entities: readonly Entity[] }
  /** The run's text deflated, with the box of its entities, once all are there. */
  | { readonly kind: 'end'; readonly copy: number };

export type DxfCopyAnswer = { readonly kind: 'taken' } | { readonly kind: 'run'; readonly box: DxfExtents; readonly run: DeflatedRun };

interface Run {
  readonly text: DxfPartWriter;
  readonly bounds: ReturnType<typeof extentsTracker>;
  readonly deflate: RunDeflater;
  readonly last: boolean;
  /** Slices taken and not yet written. */
  readonly waiting: (readonly Entity[])[];
  writing: boolean;
  failure?: unknown;
}

// The runs being written in this worker (or in place), by number.
const runs = new Map<number, Run>();

/** Entities written between two hand-overs of their text to the deflating. */
const entitiesPerPiece = 200;

function writeWaiting(run: Run): void {
  for (let slice = run.waiting.shift(); slice; slice = run.waiting.shift()) {
    for (let i = 0; i < slice.length; i++) {
      const e = slice[i];
      run.bounds.add(e);
      run.text.entity(e);
      if (i % entitiesPerPiece === entitiesPerPiece - 1) run.deflate.push(run.text.take());
    }
    run.deflate.push(run.text.take());
  }
}

/** Writes the slices taken, after the answer that took them has gone out. */
function writeLater(number: number, run: Run): void {
  if (run.writing) return;
  run.writing = true;
  setTimeout(() => {
    run.writing = false;
    if (runs.get(number) !== run || run.failure !== undefined) return;
    try {
      writeWaiting(run);
    } catch (error) {
      // Kept for the page's next message about the run, which fails with it.
      run.failure = error;
      run.waiting.length = 0;
    }
  }, 0);
}

/** What the worker does with one message of a copy. */
export function doDxfCopyWork(work: DxfCopyWork): DxfCopyAnswer {
  if (work.kind === 'start') {
    runs.set(work.copy, {
      text: dxfPartWriter(work.layers),
      bounds: extentsTracker(),
      deflate: runDeflater(),
      last: work.last,
      waiting: [],
      writing: false,
    });
    return { kind: 'taken' };
  }
  const run = runs.get(work.copy);
  if (!run) throw new Error('DXF-Kopie unbekannt');
  try {
    if (run.failure !== undefined) throw run.failure;
    if (work.kind === 'entities') {
      run.waiting.push(work.entities);
      writeLater(work.copy, run);
      return { kind: 'taken' };
    }
    writeWaiting(run);
    if (run.last) {
      run.text.end();
      run.deflate.push(run.text.take());
    }
    runs.delete(work.copy);
    return { kind: 'run', box: run.bounds.box(), run: run.deflate.end(run.last) };
  } catch (error) {
    // The page asks no more of a failed copy: nothing of it may stay in the worker.
    runs.delete(work.copy);
    throw error;
  }
}

/** The deflated text, handed back. */
export const dxfCopyHandedBack = (answer: DxfCopyAnswer): Transferable[] =>
  answer.kind === 'run' && answer.run.data.buffer instanceof ArrayBuffer ? [answer.run.data.buffer] : [];

const copyTask = (): WorkerTask<DxfCopyWork, DxfCopyAnswer> =>
  workerTask<DxfCopyWork, DxfCopyAnswer>({
    start: () => new Worker(new URL('./project-dxf.worker.ts', import.meta.url), { type: 'module' }),
    inPlace: doDxfCopyWork,
    limitMs: 300_000,
    tooSlowText: 'Die DXF-Kopie ließ sich nicht in fünf Minuten schreiben.',
  });

/** The workers, one per run: as many as there are cores beside the page's and the deflating's, at most three. */
const tasks: WorkerTask<DxfCopyWork, DxfCopyAnswer>[] = [];

function runWorkers(): number {
  const cores = typeof navigator === 'undefined' ? 2 : navigator.hardwareConcurrency || 2;
  return Math.max(2, Math.min(3, cores - 2));
}

/**
 * Numbers (coordinates, knots) of the entities sent in one message: copying them for the worker
 * is a task of the page, about 10 ms for 40,000 numbers in the window on a quiet machine.
 */
const numbersPerSlice = 80_000;

/** A drawing of more entities than this is written in more than one run. */
const entitiesPerRun = 4000;

let nextCopy = 1;

interface Part {
  readonly task: WorkerTask<DxfCopyWork, DxfCopyAnswer>;
  readonly copy: number;
  readonly entities: readonly Entity[];
}

/** The entities in runs, one per worker: a big drawing is split in up to `runWorkers` runs. */
function partsOf(input: DxfInput): Part[] {
  const { entities } = input;
  const count = Math.max(1, Math.min(runWorkers(), Math.ceil(entities.length / entitiesPerRun)));
  const size = Math.ceil(entities.length / count);
  while (tasks.length < count) tasks.push(copyTask());
  return Array.from({ length: count }, (_, i) => ({
    task: tasks[i],
    copy: nextCopy++,
    entities: count === 1 ? entities : entities.slice(i * size, (i + 1) * size),
  }));
}

/** The entities from `from` on that go in one message: at least one, at most `numbersPerSlice` numbers. */
function sliceEnd(entities: readonly Entity[], from: number): number {
  let to = from;
  let weight = 0;
  while (to < entities.length && (to === from || weight + entityWeight(entities[to]) <= numbersPerSlice)) {
    weight += entityWeight(entities[to]);
    to++;
  }
  return to;
}

async function writePart(part: Part, layers: readonly DrawingLayer[], last: boolean): Promise<{ box: DxfExtents; run: DeflatedRun }> {
  const { task, copy, entities } = part;
  await task.run({ kind: 'start', copy, layers, last });
  for (let from = 0; from < entities.length; ) {
    const to = sliceEnd(entities, from);
    await task.run({ kind: 'entities', copy, entities: entities.slice(from, to) });
    from = to;
  }
  const answer = await task.run({ kind: 'end', copy });
  if (answer.kind !== 'run') throw new Error('Die DXF-Kopie ließ sich nicht schreiben.');
  return answer;
}

/**
 * The DXF copy of the entities and layers (`writeDxf`'s text), deflated: its runs written and
 * deflated in the workers side by side, behind the head of the box of all.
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
    const written = await Promise.all(parts.map((part, i) => handled(writePart(part, input.layers, i === parts.length - 1))));
    const head = dxfPartWriter(input.layers);
    head.head(written.map((w) => w.box).reduce(joinedExtents));
    return joinedRuns([deflatedRun(head.take(), false), ...written.map((w) => w.run)]);
  } finally {
    for (const part of parts) runs.delete(part.copy);
  }
}
