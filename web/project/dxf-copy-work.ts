// The DXF copy of a save is written in a worker of its own: for drawings of curves (imported
// outlines) it is the biggest piece of a save's work, since every curve is turned into a fine
// polyline. The entities go over in slices, each a short task of the page, and the worker
// writes the text and deflates it while the page writes the other documents. Where the page has
// no workers (the unit tests in Node) the same work runs in place.
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { dxfPieces, type DxfInput } from '../exchange/dxf-writer';
import { workerTask } from '../base/worker-task';
import { packData, type PackedData } from './zip-writing';

export type DxfCopyWork =
  | { readonly kind: 'start'; readonly copy: number; readonly layers: readonly DrawingLayer[] }
  | { readonly kind: 'entities'; readonly copy: number; readonly entities: readonly Entity[] }
  | { readonly kind: 'finish'; readonly copy: number };

export type DxfCopyAnswer = { readonly kind: 'taken' } | { readonly kind: 'packed'; readonly packed: PackedData };

// The copies being gathered in this worker (or in place), by number.
const gathering = new Map<number, { layers: readonly DrawingLayer[]; entities: Entity[] }>();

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
  gathering.delete(work.copy);
  const encoder = new TextEncoder();
  const pieces: Uint8Array[] = [];
  for (const piece of dxfPieces(copy)) if (piece !== '') pieces.push(encoder.encode(piece));
  return { kind: 'packed', packed: packData(pieces, 6) };
}

/** The packed text's buffer, handed back. */
export const dxfCopyHandedBack = (answer: DxfCopyAnswer): Transferable[] =>
  answer.kind === 'packed' && answer.packed.data.buffer instanceof ArrayBuffer ? [answer.packed.data.buffer] : [];

const task = workerTask<DxfCopyWork, DxfCopyAnswer>({
  start: () => new Worker(new URL('./project-dxf.worker.ts', import.meta.url), { type: 'module' }),
  inPlace: doDxfCopyWork,
  limitMs: 300_000,
  tooSlowText: 'Die DXF-Kopie ließ sich nicht in fünf Minuten schreiben.',
});

/** Entities sent in one message: copying them for the worker is a task of the page. */
const entitiesPerSlice = 4000;

let nextCopy = 1;

/** The DXF copy of the entities and layers (`writeDxf`'s text), deflated, made in the worker. */
export async function packDxfCopy(input: DxfInput): Promise<PackedData> {
  const copy = nextCopy++;
  await task.run({ kind: 'start', copy, layers: input.layers });
  try {
    for (let from = 0; from < input.entities.length; from += entitiesPerSlice) {
      await task.run({ kind: 'entities', copy, entities: input.entities.slice(from, from + entitiesPerSlice) });
    }
  } catch (error) {
    gathering.delete(copy);
    throw error;
  }
  const answer = await task.run({ kind: 'finish', copy });
  if (answer.kind !== 'packed') throw new Error('Die DXF-Kopie ließ sich nicht schreiben.');
  return answer.packed;
}
