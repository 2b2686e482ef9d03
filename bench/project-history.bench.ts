// Saving and opening a long undo history: 100,000 entities with 10, 100 and
// 1,000 undo steps, the steps being the edits a user makes (one curve changed,
// one entity drawn, one deleted, a layer renamed). The baseline, measured in
// the same run on the same history, is the plain writer that walks every
// step's whole entity list; the bench checks that both write the same bytes.
// The second save follows one more edit and shows what is kept between saves.
// Memory figures need the garbage collector: see project-bench.config.ts.
import { test } from 'vitest';
import type { Body } from '../web/document/body';
import { emptyDrawing, type Drawing } from '../web/document/drawing';
import { DrawingDocument } from '../web/document/drawing-document';
import type { Entity } from '../web/document/entity';
import type { HistoryEntry, HistorySnapshot } from '../web/document/history';
import type { DrawingLayer } from '../web/document/layer';
import { xyPlane } from '../web/geometry/plane';
import { bodyFileBytes, bodyFileName, bodyRecord, readBodyRecord, type BodyRecord } from '../web/project/body-files';
import { readEntity, readLayers } from '../web/project/drawing-json';
import { historyEntryName, historyReferenceCap, readHistory, serializeHistory } from '../web/project/history-json';
import { decodeRuns, encodeRuns } from '../web/project/run-encoding';

const entityCount = 100_000;

/** The writer as it was: every step maps its whole entity and body lists through the tables. */
function plainSerializeHistory(history: HistorySnapshot): Map<string, Uint8Array> {
  const files = new Map<string, Uint8Array>();
  const table = <T, R>(record: (value: T, n: number) => R) => {
    const records: R[] = [];
    const index = new Map<T, number>();
    return {
      records,
      indexOf(value: T): number {
        let n = index.get(value);
        if (n === undefined) {
          n = records.length;
          index.set(value, n);
          records.push(record(value, n));
        }
        return n;
      },
    };
  };
  const entities = table<Entity, Entity>((e) => e);
  const layerSets = table<readonly DrawingLayer[], readonly DrawingLayer[]>((l) => l);
  const bodies = table<Body, BodyRecord>((body, n) => {
    const datei = `sync/verlauf/${n}-${bodyFileName(body)}`;
    const bytes = bodyFileBytes(body);
    if (bytes) files.set(datei, bytes);
    return bodyRecord(body, datei);
  });
  const step = (entry: HistoryEntry) => ({
    label: entry.label,
    s: {
      l: layerSets.indexOf(entry.state.layers),
      cur: entry.state.currentLayerId,
      e: encodeRuns(entry.state.entities.map((e) => entities.indexOf(e))),
      b: encodeRuns(entry.state.bodies.map((b) => bodies.indexOf(b))),
    },
  });
  const undo = history.undo.map(step);
  const redo = history.redo.map(step);
  const doc = { format: 'pramo-cad-verlauf', version: 2, entities: entities.records, bodies: bodies.records, layerSets: layerSets.records, undo, redo };
  const out = new Map<string, Uint8Array>([[historyEntryName, new TextEncoder().encode(JSON.stringify(doc))]]);
  for (const [name, bytes] of files) out.set(name, bytes);
  return out;
}

/** The reader as it was: every step decodes its lists and drops repeats through a set of its own. */
function plainReadHistory(entries: ReadonlyMap<string, Uint8Array>, cap = historyReferenceCap): HistorySnapshot | null {
  const bytes = entries.get(historyEntryName);
  if (!bytes) return null;
  const doc = JSON.parse(new TextDecoder().decode(bytes)) as Record<string, unknown[]>;
  const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
  const pick = <T>(table: readonly (T | null)[], indices: readonly number[]): T[] => {
    const seen = new Set<number>();
    const out: T[] = [];
    for (const i of indices) {
      if (seen.has(i)) continue;
      seen.add(i);
      const value = Number.isInteger(i) ? table[i] : undefined;
      if (value !== undefined && value !== null) out.push(value);
    }
    return out;
  };
  const fileAt = (name: string) => entries.get(name);
  const entities = doc.entities.map((e) =>
    isObject(e) && typeof e.id === 'string' && typeof e.layerId === 'string' ? readEntity(e, (id) => id as string) : null,
  );
  const bodies = doc.bodies.map((b) => readBodyRecord(b, fileAt));
  const layerSets = doc.layerSets.map((set) => readLayers(set));
  let references = 0;
  const readState = (s: unknown): Drawing | null => {
    if (references > cap || !isObject(s) || !Array.isArray(s.e)) return null;
    const layers = typeof s.l === 'number' ? layerSets[s.l] : readLayers(s.layers);
    if (!layers || layers.length === 0) return null;
    const entityIndices = decodeRuns(s.e, entities.length);
    const bodyIndices = Array.isArray(s.b) ? decodeRuns(s.b, bodies.length) : [];
    references += entityIndices.length + bodyIndices.length;
    const cur = typeof s.cur === 'string' && layers.some((l) => l.id === s.cur) ? s.cur : layers[0].id;
    return { layers, entities: pick(entities, entityIndices), bodies: pick(bodies, bodyIndices), currentLayerId: cur, currentSketchLayerId: null };
  };
  const readStack = (stored: readonly unknown[]): HistoryEntry[] => {
    const out: HistoryEntry[] = [];
    for (let i = stored.length - 1; i >= 0; i--) {
      const item = stored[i];
      if (!isObject(item)) continue;
      const state = readState(item.s);
      if (state) out.push({ label: typeof item.label === 'string' ? item.label : 'Schritt', state });
    }
    return out.reverse();
  };
  const undo = readStack(doc.undo);
  return { undo, redo: readStack(doc.redo) };
}

function bigDocument(): DrawingDocument {
  const base = emptyDrawing();
  const layerId = base.layers[0].id;
  const entities: Entity[] = [];
  for (let i = 0; i < entityCount; i++) {
    const x = (i % 1000) * 1.7;
    const y = Math.floor(i / 1000) * 2.3;
    if (i % 2 === 0) entities.push({ id: `e${i}`, layerId, plane: xyPlane, curve: { type: 'line', a: [x, y], b: [x + 1.1, y + 0.7] } });
    else entities.push({ id: `e${i}`, layerId, plane: xyPlane, curve: { type: 'circle', center: [x, y], radius: 0.4 + (i % 7) * 0.05 } });
  }
  return new DrawingDocument({ ...base, entities });
}

/** One edit of the kinds a user makes, chosen by the step number. */
function edit(doc: DrawingDocument, k: number): void {
  const layerId = doc.state.layers[0].id;
  const list = doc.state.entities;
  const someId = list[(k * 7919) % list.length].id;
  switch (k % 4) {
    case 0:
      doc.updateCurves(new Map([[someId, { type: 'line', a: [0, k], b: [5, k] }]]));
      break;
    case 1:
      doc.addEntities([{ plane: xyPlane, curve: { type: 'line', a: [k, 0], b: [k, 5] } }]);
      break;
    case 2:
      doc.removeEntities([someId]);
      break;
    default:
      doc.updateLayer(layerId, { name: `Kontur ${k}` });
  }
}

const gc = (globalThis as { gc?: () => void }).gc;
function heapMb(): number {
  if (!gc) return NaN;
  gc();
  gc();
  return process.memoryUsage().heapUsed / 1_048_576;
}

/** Milliseconds of one call, after collecting the garbage earlier work left behind. */
function timed<T>(fn: () => T): [T, number] {
  gc?.();
  const t0 = performance.now();
  const result = fn();
  return [result, performance.now() - t0];
}

function sameFiles(a: Map<string, Uint8Array>, b: Map<string, Uint8Array>): boolean {
  if (a.size !== b.size) return false;
  for (const [name, bytes] of a) {
    const other = b.get(name);
    if (!other || other.length !== bytes.length || !other.every((v, i) => v === bytes[i])) return false;
  }
  return true;
}

const ms = (v: number) => `${v.toFixed(0).padStart(6)} ms`;
const ratio = (baseline: number, v: number) => `${(baseline / v).toFixed(1).padStart(6)} × faster`;

test('saving and opening a long undo history', () => {
  const rows: string[] = [];
  for (const steps of [10, 100, 1000]) {
    const doc = bigDocument();
    const before = heapMb();
    for (let k = 0; k < steps; k++) edit(doc, k);
    const stackMb = heapMb() - before;

    const history = doc.historySnapshot();
    const [files, firstMs] = timed(() => serializeHistory(history));
    const [plainFiles, plainMs] = timed(() => plainSerializeHistory(history));
    if (!sameFiles(plainFiles, files)) throw new Error(`different bytes at ${steps} steps`);

    edit(doc, steps);
    const next = doc.historySnapshot();
    const [nextFiles, secondMs] = timed(() => serializeHistory(next));
    const [plainNext, plainNextMs] = timed(() => plainSerializeHistory(next));
    if (!sameFiles(plainNext, nextFiles)) throw new Error(`different bytes after one more edit at ${steps} steps`);

    const beforeRead = heapMb();
    const [read, readMs] = timed(() => readHistory(files));
    const readMb = heapMb() - beforeRead;
    const beforePlainRead = heapMb();
    const [plainRead, plainReadMs] = timed(() => plainReadHistory(files));
    const plainReadMb = heapMb() - beforePlainRead;
    if (plainRead?.undo.length !== read?.undo.length) throw new Error(`different histories read at ${steps} steps`);
    // Saving right after opening: the reader has kept the runs of what it read.
    const [openedFiles, openedMs] = timed(() => serializeHistory(read!));
    const [plainOpened, plainOpenedMs] = timed(() => plainSerializeHistory(read!));
    if (!sameFiles(plainOpened, openedFiles)) throw new Error(`different bytes after opening at ${steps} steps`);
    const mb = (files.get(historyEntryName)?.length ?? 0) / 1_048_576;

    rows.push(
      `${String(steps).padStart(5)} steps, ${mb.toFixed(1)} MB JSON`,
      `   first save   ${ms(firstMs)}   plain ${ms(plainMs)}  ${ratio(plainMs, firstMs)}`,
      `   second save  ${ms(secondMs)}   plain ${ms(plainNextMs)}  ${ratio(plainNextMs, secondMs)}   (${(firstMs / secondMs).toFixed(1)} × faster than the first)`,
      `   open         ${ms(readMs)}   plain ${ms(plainReadMs)}  ${ratio(plainReadMs, readMs)}   ${read?.undo.length ?? 0} undo steps read, ${readMb.toFixed(0)} MB held (plain ${plainReadMb.toFixed(0)} MB)`,
      `   save after open ${ms(openedMs)}   plain ${ms(plainOpenedMs)}  ${ratio(plainOpenedMs, openedMs)}`,
      `   undo stack   ${stackMb.toFixed(0).padStart(6)} MB`,
    );
  }
  console.log(rows.join('\n'));
});
