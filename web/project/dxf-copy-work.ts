// The DXF copy of a save is written in workers of its own: for drawings of curves (imported
// outlines) it is the biggest piece of a save's work, since every curve is turned into a fine
// polyline. A big drawing is split in runs of entities, each written and deflated in its own
// worker side by side. The entities reach the workers as the pieces of the drawing document's
// text that the page writes anyway (copying text costs the page next to nothing, copying the
// entities as objects was a third of its work); a worker takes a piece at once, and reads, writes
// and deflates it afterwards, so that the copy is done soon after the page has written the
// document. The head, which needs the box of all entities, is written last on the page, and the
// runs are joined behind it. Where the page has no workers (the unit tests in Node) the same work
// runs in place.
import type { DrawingLayer } from '../document/layer';
import { dxfPartWriter, extentsTracker, joinedExtents, type DxfExtents, type DxfPartWriter } from '../exchange/dxf-writer';
import { workerTask, type WorkerTask } from '../base/worker-task';
import { deflatedRun, joinedRuns, runDeflater, type DeflatedRun, type RunDeflater } from './deflate-runs';
import { entitiesOfPart } from './drawing-json';
import type { PackedData } from './zip-writing';

export type DxfCopyWork =
  /** A run of a copy of the entities on the layers; the last run ends the text. */
  | { readonly kind: 'start'; readonly copy: number; readonly layers: readonly DrawingLayer[]; readonly last: boolean }
  /** A piece of the drawing document's list of entities (see `drawingJsonParts`). */
  | { readonly kind: 'json'; readonly copy: number; readonly text: string }
  /** The run's text deflated, with the box of its entities, once all are there. */
  | { readonly kind: 'end'; readonly copy: number };

export type DxfCopyAnswer = { readonly kind: 'taken' } | { readonly kind: 'run'; readonly box: DxfExtents; readonly run: DeflatedRun };

interface Run {
  readonly layerIds: ReadonlySet<string>;
  readonly text: DxfPartWriter;
  readonly bounds: ReturnType<typeof extentsTracker>;
  readonly deflate: RunDeflater;
  readonly last: boolean;
  /** Pieces taken and not yet written. */
  readonly waiting: string[];
  writing: boolean;
  failure?: unknown;
}

// The runs being written in this worker (or in place), by number.
const runs = new Map<number, Run>();

/** Entities written between two hand-overs of their text to the deflating. */
const entitiesPerPiece = 200;

function writeWaiting(run: Run): void {
  for (let piece = run.waiting.shift(); piece !== undefined; piece = run.waiting.shift()) {
    const entities = entitiesOfPart(piece);
    let written = 0;
    for (const e of entities) {
      if (!run.layerIds.has(e.layerId)) continue;
      run.bounds.add(e);
      run.text.entity(e);
      if (++written % entitiesPerPiece === 0) run.deflate.push(run.text.take());
    }
    run.deflate.push(run.text.take());
  }
}

/** Writes the pieces taken, after the answer that took them has gone out. */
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
      layerIds: new Set(work.layers.map((l) => l.id)),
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
    if (work.kind === 'json') {
      run.waiting.push(work.text);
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

/** A drawing of more entities than this is written in more than one run. */
const entitiesPerRun = 4000;

let nextCopy = 1;

/** A DXF copy being made: fed the pieces of the drawing document's list of entities in order. */
export interface DxfCopy {
  /** A piece of the list whose first entity has the index `from`; sent on, never failing here. */
  feed(text: string, from: number): void;
  /** The copy deflated, once every piece was fed. */
  end(): Promise<PackedData>;
}

/**
 * The DXF copy of a drawing's `entityCount` entities, of those on the layers (`writeDxf`'s text
 * of them): its runs read, written and deflated in the workers side by side as the pieces come,
 * behind the head of the box of all.
 */
export function startDxfCopy(layers: readonly DrawingLayer[], entityCount: number): DxfCopy {
  const count = Math.max(1, Math.min(runWorkers(), Math.ceil(entityCount / entitiesPerRun)));
  const size = Math.max(1, Math.ceil(entityCount / count));
  while (tasks.length < count) tasks.push(copyTask());
  const parts = Array.from({ length: count }, (_, i) => ({ task: tasks[i], copy: nextCopy++, sent: [] as Promise<DxfCopyAnswer>[] }));
  const send = (part: (typeof parts)[number], work: DxfCopyWork): void => {
    const sent = part.task.run(work);
    // Awaited at the end; a failure before then is not a failure of its own.
    sent.catch(() => undefined);
    part.sent.push(sent);
  };
  parts.forEach((part, i) => send(part, { kind: 'start', copy: part.copy, layers, last: i === count - 1 }));
  return {
    feed(text, from) {
      const part = parts[Math.min(count - 1, Math.floor(from / size))];
      send(part, { kind: 'json', copy: part.copy, text });
    },
    async end() {
      try {
        const written = await Promise.all(
          parts.map(async (part) => {
            for (const sent of part.sent) await sent;
            const answer = await part.task.run({ kind: 'end', copy: part.copy });
            if (answer.kind !== 'run') throw new Error('Die DXF-Kopie ließ sich nicht schreiben.');
            return answer;
          }),
        );
        const head = dxfPartWriter(layers);
        head.head(written.map((w) => w.box).reduce(joinedExtents));
        return joinedRuns([deflatedRun(head.take(), false), ...written.map((w) => w.run)]);
      } finally {
        for (const part of parts) runs.delete(part.copy);
      }
    },
  };
}
