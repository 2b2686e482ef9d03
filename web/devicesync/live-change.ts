// What one live change carries: the difference between the drawing a receiver holds and the
// sender's drawing now, written as a small archive, and its application on the receiver. A big
// drawing changes a little at a time; sending the difference keeps each step's cost at what the
// step changed instead of what the drawing holds.
//
// The archive holds `cad/aenderung.json` (the change), `projekt.json` when the project's data
// changed and one file per body that came or changed, named as the project file names them. The
// change names the records by id, and so it leads to the sender's drawing only from exactly the
// drawing it was made against: the frame's base revision says which one.
import { zipSync } from 'fflate';
import type { Body } from '../document/body';
import type { Drawing } from '../document/drawing';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { bodyEntryNames, bodyFileBytes, bodyRecord, readBodyRecord } from '../project/body-files';
import { readEntity, readLayers } from '../project/drawing-json';
import type { ProjectData } from '../project/project-data';
import { readProjectData } from '../project/project-data';
import type { ProjectReadLimits } from '../project/project-zip';
import { readArchiveDirectory, unpackEntry } from '../project/zip-archive';

/** What a live view shows of a project: its data (work areas, grid, name) and its drawing. */
export interface LiveScene {
  readonly data: ProjectData;
  readonly drawing: Drawing;
}

export const liveChangeEntryName = 'cad/aenderung.json';
const liveChangeFormat = 'quarvel-live-aenderung';

/** The most a change may unpack to: a change is never larger than the scene it stands for. */
export const liveChangeReadLimits: ProjectReadLimits = { bytes: 1_073_741_824, entries: 50_000 };

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/**
 * The survivors of `prev` that `next` holds unchanged and in their old order, as a set of records.
 * Records that moved are left out (they travel as if changed): the kept ones are a longest
 * increasing run of old positions, so a record brought to the front costs one record, not all.
 */
function keptInOrder(prevIndex: ReadonlyMap<Entity, number>, next: readonly Entity[]): Set<Entity> {
  const shared: Entity[] = [];
  const positions: number[] = [];
  let ordered = true;
  for (const e of next) {
    const at = prevIndex.get(e);
    if (at === undefined) continue;
    if (positions.length > 0 && at < positions[positions.length - 1]) ordered = false;
    shared.push(e);
    positions.push(at);
  }
  if (ordered) return new Set(shared);
  // Longest increasing subsequence by patience sorting, O(n log n).
  const tails: number[] = [];
  const before = new Int32Array(positions.length).fill(-1);
  for (let i = 0; i < positions.length; i++) {
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (positions[tails[mid]] < positions[i]) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0) before[i] = tails[lo - 1];
    tails[lo] = i;
  }
  const kept = new Set<Entity>();
  for (let i = tails.length > 0 ? tails[tails.length - 1] : -1; i >= 0; i = before[i]) kept.add(shared[i]);
  return kept;
}

const sameJson = (a: unknown, b: unknown): boolean => a === b || JSON.stringify(a) === JSON.stringify(b);

/**
 * Most records a change carries: more (a paste of thousands of strokes) go as a whole scene, which
 * is written in pieces with pauses, while a change is written in one go.
 */
export const liveChangeMostRecords = 1000;

/**
 * The change from `prev` to `next` as archive bytes, or null when it would carry more than
 * `mostRecords` entities. Records are compared by identity (the document shares every record a
 * step did not touch), so the work is one pass over the lists plus what changed.
 */
export function writeLiveChange(prev: LiveScene, next: LiveScene, mostRecords = Infinity): Uint8Array | null {
  const from = prev.drawing;
  const to = next.drawing;
  const files: Record<string, Uint8Array> = Object.create(null);
  const change: Record<string, unknown> = { format: liveChangeFormat, formatVersion: 1 };
  if (!sameJson(prev.data, next.data)) files['projekt.json'] = encoder.encode(JSON.stringify(next.data, null, 2));
  if (from.layers !== to.layers && !sameJson(from.layers, to.layers)) change.layers = to.layers;
  change.currentLayerId = to.currentLayerId;

  const prevIndex = new Map<Entity, number>();
  from.entities.forEach((e, i) => prevIndex.set(e, i));
  const nextIds = new Set<string>();
  for (const e of to.entities) nextIds.add(e.id);
  const kept = keptInOrder(prevIndex, to.entities);
  const put: { at: number; entity: Entity }[] = [];
  to.entities.forEach((entity, at) => {
    if (!kept.has(entity)) put.push({ at, entity });
  });
  if (put.length > mostRecords) return null;
  const gone = from.entities.filter((e) => !nextIds.has(e.id)).map((e) => e.id);
  change.entities = { count: to.entities.length, gone, put };

  if (from.bodies !== to.bodies) {
    const names = bodyEntryNames(to.bodies);
    const had = new Map<string, Body>();
    for (const b of from.bodies) had.set(b.id, b);
    const records: unknown[] = [];
    to.bodies.forEach((b, i) => {
      if (had.get(b.id) === b) return;
      records.push(bodyRecord(b, names[i]));
      const bytes = bodyFileBytes(b);
      if (bytes) files[names[i]] = bytes;
    });
    change.bodies = { order: to.bodies.map((b) => b.id), put: records };
  }
  files[liveChangeEntryName] = encoder.encode(JSON.stringify(change));
  return zipSync(files, { level: 1 });
}

type JsonObject = Record<string, unknown>;
const isObject = (v: unknown): v is JsonObject => typeof v === 'object' && v !== null && !Array.isArray(v);
const isIdList = (v: unknown): v is string[] => Array.isArray(v) && v.every((id) => typeof id === 'string');

/** The change as read from its archive; what it refers to is checked when it is applied. */
export interface LiveChangeFile {
  readonly change: JsonObject;
  readonly files: ReadonlyMap<string, Uint8Array>;
}

export class LiveChangeError extends Error {}

const unreadable = (): LiveChangeError => new LiveChangeError('Die Änderung der Live-Ansicht ist beschädigt.');

/** Unpacks a change within the limits; throws `LiveChangeError` for anything that is no change. */
export function readLiveChange(bytes: Uint8Array, limits: ProjectReadLimits = liveChangeReadLimits): LiveChangeFile {
  const files = new Map<string, Uint8Array>();
  try {
    const directory = readArchiveDirectory(bytes);
    if (directory.length > limits.entries) throw unreadable();
    const budget = { remaining: limits.bytes };
    for (const entry of directory) files.set(entry.name, unpackEntry(bytes, entry, budget));
  } catch {
    throw unreadable();
  }
  const text = files.get(liveChangeEntryName);
  let change: unknown;
  try {
    change = text ? JSON.parse(decoder.decode(text)) : undefined;
  } catch {
    change = undefined;
  }
  if (!isObject(change) || change.format !== liveChangeFormat || change.formatVersion !== 1) throw unreadable();
  return { change, files };
}

/** Layers as read, each sharing the record it had when nothing about it changed (so a view keeps it). */
function sharedLayers(old: readonly DrawingLayer[], read: DrawingLayer[]): readonly DrawingLayer[] {
  const byId = new Map(old.map((l) => [l.id, l]));
  const out = read.map((l) => {
    const had = byId.get(l.id);
    return had && sameJson(had, l) ? had : l;
  });
  return out.length === old.length && out.every((l, i) => l === old[i]) ? old : out;
}

/**
 * The scene after the change, in one step; null when the change does not fit this scene (it was
 * made against another drawing), so that the caller asks for the whole scene instead. Records are
 * read as the project file's reader reads them, and every record the change does not name is
 * shared with `scene`. Throws `LiveChangeError` when the change itself is malformed.
 */
export function applyLiveChange(scene: LiveScene, file: LiveChangeFile): LiveScene | null {
  const { change, files } = file;
  const old = scene.drawing;
  let data = scene.data;
  const dataBytes = files.get('projekt.json');
  if (dataBytes) {
    try {
      data = readProjectData(JSON.parse(decoder.decode(dataBytes)));
    } catch {
      throw unreadable();
    }
  }
  let layers = old.layers;
  if (change.layers !== undefined) {
    const read = readLayers(change.layers);
    if (read.length === 0) throw unreadable();
    layers = sharedLayers(old.layers, read);
  }
  const known = new Set(layers.map((l) => l.id));
  const layerOf = (id: unknown): string => (typeof id === 'string' && known.has(id) ? id : layers[0].id);

  const ents = change.entities;
  if (!isObject(ents) || !Number.isInteger(ents.count) || !isIdList(ents.gone) || !Array.isArray(ents.put)) throw unreadable();
  const count = ents.count as number;
  if (count < 0 || ents.put.length > count) throw unreadable();
  const slots: (Entity | null | undefined)[] = new Array<Entity | null | undefined>(count);
  const replaced = new Set<string>(ents.gone);
  for (const item of ents.put) {
    if (!isObject(item) || !Number.isInteger(item.at)) throw unreadable();
    const at = item.at as number;
    if (at < 0 || at >= count || slots[at] !== undefined) throw unreadable();
    if (isObject(item.entity) && typeof item.entity.id === 'string') replaced.add(item.entity.id);
    // A record the file reader would skip is skipped here too: the slot stays empty.
    slots[at] = readEntity(item.entity, layerOf);
  }
  let survivor = 0;
  const olds = old.entities;
  const nextSurvivor = (): Entity | undefined => {
    while (survivor < olds.length && replaced.has(olds[survivor].id)) survivor++;
    return survivor < olds.length ? olds[survivor++] : undefined;
  };
  const entities: Entity[] = [];
  for (let i = 0; i < count; i++) {
    let e = slots[i];
    if (e === undefined) {
      const s = nextSurvivor();
      if (!s) return null;
      // A survivor on a layer that is gone goes where the file reader would put it.
      e = known.has(s.layerId) ? s : { ...s, layerId: layers[0].id };
    }
    if (e) entities.push(e);
  }
  if (nextSurvivor() !== undefined) return null;

  let bodies = old.bodies;
  if (change.bodies !== undefined) {
    const b = change.bodies;
    if (!isObject(b) || !isIdList(b.order) || !Array.isArray(b.put)) throw unreadable();
    const had = new Map(old.bodies.map((x) => [x.id, x]));
    const came = new Map<string, Body | null>();
    for (const record of b.put) {
      if (!isObject(record) || typeof record.id !== 'string') throw unreadable();
      const body = readBodyRecord(record, (name) => files.get(name));
      came.set(record.id, body && !known.has(body.layerId) ? { ...body, layerId: layers[0].id } : body);
    }
    const list: Body[] = [];
    for (const id of b.order) {
      const body = came.has(id) ? came.get(id) : had.get(id);
      if (body === undefined) return null;
      if (body) list.push(body);
    }
    bodies = list;
  }
  if (layers !== old.layers) bodies = bodies.map((x) => (known.has(x.layerId) ? x : { ...x, layerId: layers[0].id }));
  const drawing: Drawing = {
    layers,
    entities: entities.length === olds.length && entities.every((e, i) => e === olds[i]) ? olds : entities,
    bodies,
    currentLayerId: layerOf(change.currentLayerId),
    currentSketchLayerId: null,
  };
  return { data, drawing };
}
