// cad/zeichnung.json: the drawing of a project, with a tolerant reader that
// keeps what it can use, repairs what it can, and counts what it drops.
import type { Body } from '../document/body';
import type { Drawing } from '../document/drawing';
import { emptyDrawing } from '../document/drawing';
import type { DimensionKind, Entity, EntityText, SketchStroke } from '../document/entity';
import { newId } from '../document/ids';
import type { DrawingLayer } from '../document/layer';
import type { Curve2D } from '../geometry/curve';
import { isCurveInRange, isSoundPlane } from '../geometry/curve-check';
import type { Plane } from '../geometry/plane';
import { brushOrder } from '../strokes/brushes';
import { readPerspectiveGuide } from '../strokes/perspective';
import { runAtOnce, type PausableWork } from '../base/paused-work';
import type { FileAt } from './body-files';
import { bodyEntryNames, bodyFileBytes, bodyRecord, readBodyRecord, readTransform } from './body-files';

export const drawingEntryName = 'cad/zeichnung.json';

type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function isPoint(value: unknown): boolean {
  return Array.isArray(value) && value.length === 2 && isFiniteNumber(value[0]) && isFiniteNumber(value[1]);
}

function isPointList(value: unknown, least: number): value is unknown[] {
  return Array.isArray(value) && value.length >= least && value.every(isPoint);
}

const colorPattern = /^#[0-9a-fA-F]{6}$/;

function isColor(value: unknown): value is string {
  return typeof value === 'string' && colorPattern.test(value);
}

/** True for a stored curve of one of the seven kinds with finite numbers throughout. */
export function isValidCurve(value: unknown): value is Curve2D {
  return isCurveOf(value, true);
}

function isCurveOf(value: unknown, allowPolycurve: boolean): boolean {
  if (!isObject(value)) return false;
  const c = value;
  switch (c.type) {
    case 'line':
      return isPoint(c.a) && isPoint(c.b);
    case 'polyline':
      return isPointList(c.points, 2);
    case 'arc':
      return isPoint(c.center) && isFiniteNumber(c.radius) && c.radius > 0 && isFiniteNumber(c.start) && isFiniteNumber(c.sweep);
    case 'circle':
      return isPoint(c.center) && isFiniteNumber(c.radius) && c.radius > 0;
    case 'ellipse':
      return (
        isPoint(c.center) &&
        isFiniteNumber(c.rx) &&
        isFiniteNumber(c.ry) &&
        isFiniteNumber(c.rotation) &&
        isFiniteNumber(c.start) &&
        isFiniteNumber(c.sweep)
      );
    case 'nurbs': {
      const { degree, points, knots, weights } = c;
      if (!isFiniteNumber(degree) || !Number.isInteger(degree) || degree < 1) return false;
      if (!isPointList(points, 1)) return false;
      if (!Array.isArray(knots) || !knots.every(isFiniteNumber) || knots.length !== points.length + degree + 1) return false;
      return weights === undefined || (Array.isArray(weights) && weights.length === points.length && weights.every(isFiniteNumber));
    }
    case 'polycurve':
      return (
        allowPolycurve &&
        Array.isArray(c.segments) &&
        c.segments.length > 0 &&
        c.segments.every((s) => isCurveOf(s, false))
      );
    default:
      return false;
  }
}

/** True for a stored plane: an axis kind and a finite offset. */
export function isValidPlane(value: unknown): boolean {
  return isObject(value) && (value.kind === 'xy' || value.kind === 'xz' || value.kind === 'yz') && isFiniteNumber(value.offset);
}

/** How many points a stroke's pressure list must match, or null for curves that carry no stroke. */
function strokePointCount(curve: Curve2D): number | null {
  if (curve.type === 'polyline') return curve.points.length;
  if (curve.type === 'line') return 2;
  return null;
}

function readBrush(name: string): string {
  if ((brushOrder as readonly string[]).includes(name)) return name;
  return /pencil|graphit|blei/i.test(name) ? 'graphite' : 'felt';
}

/** The free-hand style of an entity, or null when it is incomplete or does not fit the curve. */
export function readSketchStroke(value: unknown, curve: Curve2D): SketchStroke | null {
  if (!isObject(value)) return null;
  const { brush, color, opacity, width, pressure } = value;
  if (typeof brush !== 'string' || !isColor(color) || !isFiniteNumber(opacity)) return null;
  if (!isFiniteNumber(width) || width <= 0) return null;
  const count = strokePointCount(curve);
  if (count === null || !Array.isArray(pressure) || pressure.length !== count || !pressure.every(isFiniteNumber)) {
    return null;
  }
  return {
    brush: readBrush(brush),
    color,
    opacity: Math.min(1, Math.max(0, opacity)),
    width,
    pressure: pressure.slice() as number[],
  };
}

/** The source of text outlines, or null when value, font or height is missing. */
export function readEntityText(value: unknown): EntityText | null {
  if (!isObject(value)) return null;
  const { value: text, font, height, align, spacing } = value;
  if (typeof text !== 'string' || typeof font !== 'string' || !isFiniteNumber(height) || height <= 0) return null;
  const out: { -readonly [K in keyof EntityText]: EntityText[K] } = {
    value: text,
    font,
    height,
    align: align === 'center' || align === 'right' ? align : 'left',
  };
  if (isFiniteNumber(spacing) && spacing > 0) out.spacing = spacing;
  return out;
}

const dimensionKinds: readonly string[] = ['linear', 'aligned', 'angle', 'radius', 'diameter'];

/**
 * A stored entity rebuilt field by field, or null when its curve, plane or
 * stroke is unusable. `layerOf` maps the stored layer reference to a kept layer.
 */
export function readEntity(value: unknown, layerOf: (layerId: unknown) => string): Entity | null {
  if (!isObject(value) || !isValidCurve(value.curve) || !isValidPlane(value.plane)) return null;
  const curve = value.curve;
  const storedPlane = value.plane as JsonObject;
  const plane: { -readonly [K in keyof Plane]: Plane[K] } = {
    kind: storedPlane.kind as Plane['kind'],
    offset: storedPlane.offset as number,
  };
  const xf = readTransform(storedPlane.xf);
  if (xf) plane.xf = xf;
  // Files also come from other devices: numbers far out of range would overflow the display.
  if (!isCurveInRange(curve) || !isSoundPlane(plane)) return null;

  let sketch: SketchStroke | null = null;
  if (value.sketch !== undefined) {
    sketch = readSketchStroke(value.sketch, curve);
    if (!sketch) return null;
  }
  const out: { -readonly [K in keyof Entity]: Entity[K] } = {
    id: typeof value.id === 'string' ? value.id : newId(),
    layerId: layerOf(value.layerId),
    plane,
    curve,
  };
  if (sketch) out.sketch = sketch;
  else if (typeof value.dim === 'string' && dimensionKinds.includes(value.dim) && curve.type === 'polyline') {
    out.dim = value.dim as DimensionKind;
  }
  if (typeof value.group === 'string' && value.group !== '') out.group = value.group;
  if (isColor(value.fill)) out.fill = value.fill;
  if (isFiniteNumber(value.fillOpacity)) out.fillOpacity = Math.min(1, Math.max(0, value.fillOpacity));
  if (isColor(value.stroke) || value.stroke === 'none') out.stroke = value.stroke as string;
  if (value.hole === true) out.hole = true;
  const text = readEntityText(value.text);
  if (text) out.text = text;
  return out;
}

/** The layers of a stored list that have a text id, rebuilt with defaults. */
export function readLayers(value: unknown): DrawingLayer[] {
  if (!Array.isArray(value)) return [];
  const layers: DrawingLayer[] = [];
  for (const l of value) {
    if (!isObject(l) || typeof l.id !== 'string') continue;
    const layer: { -readonly [K in keyof DrawingLayer]: DrawingLayer[K] } = {
      id: l.id,
      name: typeof l.name === 'string' ? l.name : 'Ebene',
      color: isColor(l.color) ? l.color : '#ffffff',
      visible: l.visible !== false,
      locked: l.locked === true,
      kind: 'cad',
    };
    const guide = readPerspectiveGuide(l.guide);
    if (guide) layer.guide = guide;
    if (isFiniteNumber(l.opacity) && l.opacity >= 0 && l.opacity < 1) layer.opacity = l.opacity;
    layers.push(layer);
  }
  return layers;
}

/** The text of cad/zeichnung.json (indent of one space). */
export function writeDrawingJson(drawing: Drawing): string {
  let text = '';
  for (const piece of drawingJsonPieces(drawing)) text += piece;
  return text;
}

/** Most entities written between two pauses of `drawingJsonPieces`. */
const entitiesPerPiece = 1000;

/**
 * Most numbers (coordinates, knots, pressures) of the entities written between two pauses: a
 * thousand free-hand strokes of a hundred points are megabytes of text, a task of a few hundred
 * milliseconds on a slow machine, while a thousand lines are a few hundred kilobytes.
 */
export const numbersPerPiece = 40_000;

/** Numbers an entity brings to the text, about: its curve's and its stroke's lists, and a few of its own. */
export function entityWeight(e: Entity): number {
  return 16 + curveNumbers(e.curve) + (e.sketch ? e.sketch.pressure.length : 0);
}

function curveNumbers(c: Curve2D): number {
  switch (c.type) {
    case 'polyline':
      return 2 * c.points.length;
    case 'nurbs':
      return 3 * c.points.length + c.knots.length;
    case 'polycurve':
      return c.segments.reduce((sum, s) => sum + curveNumbers(s), 0);
    default:
      return 8;
  }
}

/** What writing a list as the one list of an object puts before and after its entities. */
const listOpening = '{\n "e": [\n';
const listClosing = '\n ]\n}';

/**
 * The text of `writeDrawingJson` in pieces of at most a thousand entities and about
 * `numbersPerPiece` numbers, so that a big drawing can be written without holding the page for
 * the whole of it. Each piece is written as the one list of an object, which puts its entities
 * two levels deep with the indent of one space, as writing the whole document at once puts them,
 * and gives the same text.
 */
export function* drawingJsonPieces(drawing: Drawing): Generator<string> {
  for (const piece of drawingJsonParts(drawing)) yield piece.text;
}

/** A piece of `drawingJsonPieces`; one of the list of entities says which entities it holds. */
export interface DrawingJsonPart {
  readonly text: string;
  /** The index of its first entity, for a piece of the list of entities. */
  readonly entitiesFrom?: number;
}

/**
 * The entities of a piece of the list of entities, read back as they were written (the piece
 * begins with the list's opening or with the comma after the entities before it).
 */
export const entitiesOfPart = (text: string): Entity[] => JSON.parse(`[${text.slice(2)}]`) as Entity[];

/** The pieces of `drawingJsonPieces`, each saying where the entities in it are. */
export function* drawingJsonParts(drawing: Drawing): Generator<DrawingJsonPart> {
  const names = bodyEntryNames(drawing.bodies);
  const head = JSON.stringify({ format: 'pramo-cad-zeichnung', formatVersion: 1, einheit: 'mm', layers: drawing.layers }, null, 1);
  const tail = JSON.stringify(
    {
      bodies: drawing.bodies.map((b, i) => bodyRecord(b, names[i])),
      currentLayerId: drawing.currentLayerId,
      currentSketchLayerId: null,
    },
    null,
    1,
  );
  // Without the closing "\n}" of the head and the opening "{\n" of the tail.
  yield { text: `${head.slice(0, -2)},\n "entities": ` };
  const entities = drawing.entities;
  if (entities.length === 0) yield { text: '[]' };
  else {
    let from = 0;
    while (from < entities.length) {
      let to = from;
      let weight = 0;
      // At least one entity, however heavy.
      while (to < entities.length && to - from < entitiesPerPiece && (to === from || weight + entityWeight(entities[to]) <= numbersPerPiece)) {
        weight += entityWeight(entities[to]);
        to++;
      }
      const text = JSON.stringify({ e: entities.slice(from, to) }, null, 1);
      // Between the list's '{\n "e": [\n' and its '\n ]\n}'.
      yield { text: `${from === 0 ? '[\n' : ',\n'}${text.slice(listOpening.length, -listClosing.length)}`, entitiesFrom: from };
      from = to;
    }
    yield { text: '\n ]' };
  }
  yield { text: `,\n${tail.slice(2)}` };
}

/** Entry name -> bytes for every body whose file can be made. */
export function bodyFiles(drawing: Drawing): Map<string, Uint8Array> {
  const names = bodyEntryNames(drawing.bodies);
  const files = new Map<string, Uint8Array>();
  drawing.bodies.forEach((b, i) => {
    const bytes = bodyFileBytes(b);
    if (bytes) files.set(names[i], bytes);
  });
  return files;
}

export interface DrawingReadResult {
  readonly drawing: Drawing;
  /** Objects dropped as unreadable. */
  readonly skipped: number;
  /** True when the document itself could not be read, so the drawing shown is not the file's. */
  readonly unreadable: boolean;
}

/**
 * Reads cad/zeichnung.json; never fails. A text that is no JSON object gives
 * the empty drawing marked unreadable, so that opening it is reported (the whole
 * drawing is missing, not one object) instead of silently showing an empty
 * drawing that the next save would write over the file.
 */
export function readDrawingJson(text: string, fileAt: FileAt): DrawingReadResult {
  return runAtOnce(drawingReading(text, fileAt));
}

/** Entities read between two places where `drawingReading` may pause. */
const entitiesPerPause = 2000;

/** The work of `readDrawingJson`, pausing every few thousand entities (see paused-work.ts). */
export function* drawingReading(text: string, fileAt: FileAt): PausableWork<DrawingReadResult> {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    doc = undefined;
  }
  yield;
  return yield* drawingFromDocument(doc, fileAt);
}

/** The drawing of a parsed cad/zeichnung.json (anything that is no object: unreadable), pausing as `drawingReading`. */
export function* drawingFromDocument(doc: unknown, fileAt: FileAt): PausableWork<DrawingReadResult> {
  if (!isObject(doc)) return { drawing: emptyDrawing(), skipped: 0, unreadable: true };

  let layers = readLayers(doc.layers);
  if (layers.length === 0) layers = emptyDrawing().layers.slice();
  const known = new Set(layers.map((l) => l.id));
  const layerOf = (id: unknown): string => (typeof id === 'string' && known.has(id) ? id : layers[0].id);

  let skipped = 0;
  const entities: Entity[] = [];
  let read = 0;
  for (const stored of Array.isArray(doc.entities) ? doc.entities : []) {
    const e = readEntity(stored, layerOf);
    if (e) entities.push(e);
    else skipped++;
    if (++read % entitiesPerPause === 0) yield;
  }
  const bodies: Body[] = [];
  for (const stored of Array.isArray(doc.bodies) ? doc.bodies : []) {
    const b = readBodyRecord(stored, fileAt);
    if (!b) {
      skipped++;
      continue;
    }
    bodies.push(known.has(b.layerId) ? b : { ...b, layerId: layers[0].id });
  }
  return {
    drawing: { layers, entities, bodies, currentLayerId: layerOf(doc.currentLayerId), currentSketchLayerId: null },
    skipped,
    unreadable: false,
  };
}
