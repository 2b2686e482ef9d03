// sync/verlauf.json: both undo stacks of a project. Every distinct entity, body
// and layer list is stored once, and each step lists indices into those tables.
import type { Body } from '../document/body';
import type { Drawing } from '../document/drawing';
import type { Entity } from '../document/entity';
import { maxUndoSteps, type HistoryEntry, type HistorySnapshot } from '../document/history';
import type { DrawingLayer } from '../document/layer';
import { bodyFileBytes, bodyFileName, bodyRecord, readBodyRecord, type BodyRecord } from './body-files';
import { entityWeight, numbersPerPiece, readEntity, readLayers } from './drawing-json';
import { runAtOnce, type PausableWork } from '../base/paused-work';
import { parseInPieces, type ListCuts } from './json-pieces';
import { ListPicker } from './list-picker';
import { encodeRanges, type RunEncoded } from './run-encoding';
import { FirstUseTable, ListRuns } from './step-runs';

export const historyEntryName = 'sync/verlauf.json';
/**
 * Most index references decoded from one history, all steps together: a guard
 * against files whose few bytes of runs would unfold into more lists than the
 * page can hold. Each reference becomes a slot of a step's list, 4 bytes in the
 * web view's heap (8 in Node), just as in the document that wrote the history,
 * so 250 million are 1 GB of lists: a full undo stack of 1000 steps over 250,000
 * entities. That is a quarter of the web view's heap, which must also hold the
 * drawing, its views and, while a project opens, the one open before it.
 */
export const historyReferenceCap = 250_000_000;

/** A history as read, with how many of the file's steps it kept. */
export interface HistoryRead {
  readonly history: HistorySnapshot;
  /** Steps kept, undo and redo together. */
  readonly keptSteps: number;
  /** Steps the file holds that were usable or dropped for the cap, undo and redo together. */
  readonly storedSteps: number;
}

/** "Vom Verlauf wurden …": tells the user that the oldest steps were left out; null when all came back. */
export function historyCutText(read: HistoryRead): string | null {
  if (read.keptSteps >= read.storedSteps) return null;
  return `Vom Verlauf wurden die letzten ${read.keptSteps} von ${read.storedSteps} Schritten geladen.`;
}

interface StoredStep {
  readonly label: string;
  readonly s: { readonly l: number; readonly cur: string; readonly e: RunEncoded; readonly b: RunEncoded };
}

/** Numbers the distinct values in order of first use (by identity). */
class Table<T, R> {
  readonly records: R[] = [];
  private readonly index = new Map<T, number>();

  constructor(private readonly record: (value: T, n: number) => R) {}

  indexOf(value: T): number {
    let n = this.index.get(value);
    if (n === undefined) {
      n = this.records.length;
      this.index.set(value, n);
      this.records.push(this.record(value, n));
    }
    return n;
  }
}

// Kept across saves and backups: a step's lists never change, so their runs
// are worked out once.
const entityRuns = new ListRuns<Entity>();
const bodyRuns = new ListRuns<Body>();

/** sync/verlauf.json and the history's body files, entry name -> bytes. */
export function serializeHistory(history: HistorySnapshot): Map<string, Uint8Array> {
  const { json, files } = runAtOnce(historyWriting(history));
  let text = '';
  for (const piece of json) text += piece;
  const out = new Map<string, Uint8Array>([[historyEntryName, new TextEncoder().encode(text)]]);
  for (const [name, bytes] of files) out.set(name, bytes);
  return out;
}

/** Most table records written between two pauses of `historyPieces` (fewer when they are heavy). */
const recordsPerPiece = 2000;

/** The history as `serializeHistory` writes it: the text of sync/verlauf.json in pieces, and the body files. */
export interface HistoryPieces {
  readonly json: Iterable<string>;
  readonly files: ReadonlyMap<string, Uint8Array>;
}

/**
 * The work of writing the history, pausing every few steps (see paused-work.ts); its text,
 * mostly the table of entities, comes in pieces of a few thousand records or fewer heavy ones (about `numbersPerPiece` numbers), so that a big history
 * can be written without holding the page for the whole of it. The pieces join to the text of
 * the whole document written at once.
 */
export function* historyWriting(history: HistorySnapshot): PausableWork<HistoryPieces> {
  const files = new Map<string, Uint8Array>();
  const entities = new FirstUseTable<Entity>();
  const layerSets = new Table<readonly DrawingLayer[], readonly DrawingLayer[]>((l) => l);
  const bodyRecords: BodyRecord[] = [];
  const bodies = new FirstUseTable<Body>((body, n) => {
    const datei = `sync/verlauf/${n}-${bodyFileName(body)}`;
    const bytes = bodyFileBytes(body);
    if (bytes) files.set(datei, bytes);
    bodyRecords.push(bodyRecord(body, datei));
  });
  let near: Drawing | undefined;
  // A step's list is walked record by record only where it is new (the first save after a big
  // import): that walk may pause too.
  const step = function* (entry: HistoryEntry): PausableWork<StoredStep> {
    const state = entry.state;
    const e = entities.indexRanges(state.entities, yield* entityRuns.runsWork(state.entities, near?.entities));
    const b = bodies.indexRanges(state.bodies, yield* bodyRuns.runsWork(state.bodies, near?.bodies));
    near = state;
    return {
      label: entry.label,
      s: { l: layerSets.indexOf(state.layers), cur: state.currentLayerId, e: encodeRanges(e), b: encodeRanges(b) },
    };
  };
  const steps = function* (entries: readonly HistoryEntry[]): PausableWork<StoredStep[]> {
    const out: StoredStep[] = [];
    for (const entry of entries) {
      out.push(yield* step(entry));
      if (out.length % stepsPerPause === 0) yield;
    }
    return out;
  };
  const undo = yield* steps(history.undo);
  const redo = yield* steps(history.redo);
  const records = entities.records;
  function* json(): Generator<string> {
    yield '{"format":"pramo-cad-verlauf","version":2,"entities":[';
    let from = 0;
    while (from < records.length) {
      // Weighed as the drawing's pieces are: two thousand free-hand strokes are a task of a
      // quarter of a second, two thousand lines a few milliseconds.
      let to = from;
      let weight = 0;
      while (to < records.length && to - from < recordsPerPiece && (to === from || weight + entityWeight(records[to]) <= numbersPerPiece)) {
        weight += entityWeight(records[to]);
        to++;
      }
      const slice = JSON.stringify(records.slice(from, to));
      yield `${from === 0 ? '' : ','}${slice.slice(1, -1)}`;
      from = to;
    }
    const rest = JSON.stringify({ bodies: bodyRecords, layerSets: layerSets.records, undo, redo });
    yield `],${rest.slice(1)}`;
  }
  return { json: json(), files };
}

type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Stored index lists are equal (plain JSON values, compared item by item). */
function sameStoredList(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let k = 0; k < a.length; k++) {
    const x = a[k];
    const y = b[k];
    if (x === y) continue;
    if (!Array.isArray(x) || !Array.isArray(y) || x.length !== y.length || x.some((v, i) => v !== y[i])) return false;
  }
  return true;
}

/** The undo history of the ZIP's entries (see readHistoryCounted), or null. */
export function readHistory(entries: ReadonlyMap<string, Uint8Array>, cap = historyReferenceCap): HistorySnapshot | null {
  return readHistoryCounted(entries, cap)?.history ?? null;
}

/**
 * Reads the undo history from the ZIP's entries; null when there is none or it
 * is unusable. Stored entities, layers and bodies pass the same checks as those
 * of the drawing, so nothing reaches Undo/Redo that the drawing could not show.
 * At most `cap` index references are decoded: the oldest undo steps, then the
 * redo steps, are dropped beyond it; so are steps beyond the newest
 * `maxUndoSteps` of each stack, which the document would not keep.
 */
export function readHistoryCounted(entries: ReadonlyMap<string, Uint8Array>, cap = historyReferenceCap): HistoryRead | null {
  return runAtOnce(historyReading(entries, cap));
}

/** Steps, and table records, read between two places where `historyReading` may pause. */
const stepsPerPause = 20;
/** Indices picked for new lists between two pauses of the reading: a step of a big drawing picks 100,000. */
const picksPerPause = 200_000;
const recordsPerPause = 2000;

/**
 * The work of `readHistoryCounted`, pausing every few steps (see paused-work.ts); `cuts` are
 * where the document's table of entities may be parsed piece by piece (see json-pieces.ts).
 */
export function* historyReading(
  entries: ReadonlyMap<string, Uint8Array>,
  cap = historyReferenceCap,
  cuts: ListCuts | null = null,
): PausableWork<HistoryRead | null> {
  const bytes = entries.get(historyEntryName);
  if (!bytes) return null;
  let doc: unknown;
  try {
    doc = yield* parseInPieces(bytes, 'entities', cuts);
  } catch {
    return null;
  }
  if (!isObject(doc) || doc.format !== 'pramo-cad-verlauf') return null;
  if (!Array.isArray(doc.undo) || !Array.isArray(doc.redo)) return null;

  const fileAt = (name: string) => entries.get(name);
  const entities: (Entity | null)[] = [];
  for (const e of Array.isArray(doc.entities) ? doc.entities : []) {
    entities.push(isObject(e) && typeof e.id === 'string' && typeof e.layerId === 'string' ? readEntity(e, (id) => id as string) : null);
    if (entities.length % recordsPerPause === 0) yield;
  }
  const bodies: (Body | null)[] = (Array.isArray(doc.bodies) ? doc.bodies : []).map((b) => readBodyRecord(b, fileAt));
  const layerSets: DrawingLayer[][] = (Array.isArray(doc.layerSets) ? doc.layerSets : []).map((set) => readLayers(set));

  const entityPicker = new ListPicker(entities, entityRuns);
  const bodyPicker = new ListPicker(bodies, bodyRuns);
  // A step whose stored list equals the one read just before gets the same
  // list object, as the document shared it (a layer change keeps the entities).
  interface ReadList<T> {
    readonly stored: readonly unknown[];
    readonly decoded: number;
    readonly list: T[];
  }
  let lastEntities: ReadList<Entity> | null = null;
  let lastBodies: ReadList<Body> | null = null;
  const readList = <T extends object>(stored: readonly unknown[], last: ReadList<T> | null, picker: ListPicker<T>): ReadList<T> => {
    if (last && sameStoredList(last.stored, stored)) return last;
    return { stored, ...picker.pick(stored) };
  };

  let references = 0;
  let picked = 0;
  let dropped = 0;
  const readState = (s: unknown): Drawing | null => {
    if (!isObject(s) || !Array.isArray(s.e)) return null;
    const layers = typeof s.l === 'number' ? layerSets[s.l] : readLayers(s.layers);
    if (!layers || layers.length === 0) return null;
    const storedBodies = Array.isArray(s.b) ? s.b : [];
    const e = readList(s.e, lastEntities, entityPicker);
    const b = readList(storedBodies, lastBodies, bodyPicker);
    // A list shared with the step before costs only its comparison, no memory.
    references += (e === lastEntities ? s.e.length : e.decoded) + (b === lastBodies ? storedBodies.length : b.decoded);
    picked += (e === lastEntities ? 0 : e.decoded) + (b === lastBodies ? 0 : b.decoded);
    lastEntities = e;
    lastBodies = b;
    const cur = typeof s.cur === 'string' && layers.some((l) => l.id === s.cur) ? s.cur : layers[0].id;
    return {
      layers,
      entities: e.list,
      bodies: b.list,
      currentLayerId: cur,
      currentSketchLayerId: null,
    };
  };
  function* readStack(stored: readonly unknown[]): PausableWork<HistoryEntry[]> {
    const out: HistoryEntry[] = [];
    for (let i = stored.length - 1; i >= 0; i--) {
      // Every few steps, and after each stretch of steps whose new lists are long.
      if (i % stepsPerPause === 0 || picked >= picksPerPause) {
        picked = 0;
        yield;
      }
      const item = stored[i];
      if (!isObject(item)) continue;
      // Past the cap or the document's own limit, steps are only counted.
      if (references > cap || out.length >= maxUndoSteps) {
        if (isObject(item.s) && Array.isArray(item.s.e)) dropped++;
        continue;
      }
      const state = readState(item.s);
      if (state) out.push({ label: typeof item.label === 'string' ? item.label : 'Schritt', state });
    }
    return out.reverse();
  }
  yield;
  const undo = yield* readStack(doc.undo);
  const redo = yield* readStack(doc.redo);
  const keptSteps = undo.length + redo.length;
  return { history: { undo, redo }, keptSteps, storedSteps: keptSteps + dropped };
}
