// Text DXF of any release: the model-space curves of the ENTITIES section in
// millimetres, each on the top view at its elevation. What cannot become a
// drawing curve (texts, blocks, hatches, 3D entities, entities tilted against
// the top view, paper space) is counted by its kind, never guessed.
import type { Curve2D } from '../geometry/curve';
import { isSoundCurve, isSoundPlane } from '../geometry/curve-check';
import type { Plane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { polylineFromBulges } from './bulge';
import { decodeDxfEscapes } from './dxf-text';
import { type SkipCounts, countSkip, skipBroken } from './skip-counts';

export class DxfError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'DxfError';
  }
}

export const dxfBinaryText = 'Binäres DXF wird nicht unterstützt – bitte als Text-DXF speichern.';
export const dxfNotDxfText = 'Die Datei ist keine DXF-Datei.';
export const dxfDamagedText = 'Die DXF-Datei ist beschädigt (ungültiger Gruppencode).';

export interface DxfCurve {
  readonly curve: Curve2D;
  readonly plane: Plane;
  readonly layer: string;
}

export interface DxfResult {
  readonly curves: DxfCurve[];
  readonly skipped: number;
  /** The skipped entities by what they are ("Texte", "Papierbereich" …); the counts add up to `skipped`. */
  readonly skippedKinds: SkipCounts;
  readonly unit: string;
}

interface DxfUnit {
  readonly name: string;
  readonly mm: number;
}

const usSurveyFootMm = 1_200_000 / 3937;
const astronomicalUnitMm = 149_597_870_700_000;

/** $INSUNITS code -> name and millimetres per unit: every unit the format defines. */
export const dxfUnits: ReadonlyMap<number, DxfUnit> = new Map([
  [0, { name: 'ohne Angabe (als mm gelesen)', mm: 1 }],
  [1, { name: 'Zoll', mm: 25.4 }],
  [2, { name: 'Fuß', mm: 304.8 }],
  [3, { name: 'Meile', mm: 1_609_344 }],
  [4, { name: 'mm', mm: 1 }],
  [5, { name: 'cm', mm: 10 }],
  [6, { name: 'm', mm: 1000 }],
  [7, { name: 'km', mm: 1_000_000 }],
  [8, { name: 'Mikrozoll', mm: 0.0000254 }],
  [9, { name: 'mil', mm: 0.0254 }],
  [10, { name: 'Yard', mm: 914.4 }],
  [11, { name: 'Ångström', mm: 1e-7 }],
  [12, { name: 'nm', mm: 1e-6 }],
  [13, { name: 'µm', mm: 1e-3 }],
  [14, { name: 'dm', mm: 100 }],
  [15, { name: 'dam', mm: 10_000 }],
  [16, { name: 'hm', mm: 100_000 }],
  [17, { name: 'Gm', mm: 1e12 }],
  [18, { name: 'AE', mm: astronomicalUnitMm }],
  [19, { name: 'Lichtjahr', mm: 9_460_730_472_580_800_000 }],
  [20, { name: 'Parsec', mm: (648_000 / Math.PI) * astronomicalUnitMm }],
  [21, { name: 'US-Fuß', mm: usSurveyFootMm }],
  [22, { name: 'US-Zoll', mm: usSurveyFootMm / 12 }],
  [23, { name: 'US-Yard', mm: usSurveyFootMm * 3 }],
  [24, { name: 'US-Meile', mm: usSurveyFootMm * 5280 }],
]);

export const skipPaperSpace = 'Papierbereich';
export const skipTilted = 'schräg zur Draufsicht';
export const skip3d = '3D-Objekte';

/** Entity types a user knows by another word; the rest are named by their type. */
const skipKindOfType: ReadonlyMap<string, string> = new Map([
  ['INSERT', 'Blockreferenzen'],
  ['TEXT', 'Texte'],
  ['MTEXT', 'Texte'],
  ['ATTDEF', 'Texte'],
  ['ATTRIB', 'Texte'],
  ['HATCH', 'Schraffuren'],
  ['DIMENSION', 'Maße'],
  ['LEADER', 'Maße'],
  ['MLEADER', 'Maße'],
  ['MULTILEADER', 'Maße'],
  ['POINT', 'Punkte'],
  ['IMAGE', 'Bilder'],
  ['SOLID', 'Flächen und Körper'],
  ['TRACE', 'Flächen und Körper'],
  ['3DFACE', 'Flächen und Körper'],
  ['3DSOLID', 'Flächen und Körper'],
  ['BODY', 'Flächen und Körper'],
  ['REGION', 'Flächen und Körper'],
  ['SURFACE', 'Flächen und Körper'],
  ['MESH', 'Flächen und Körper'],
]);

type Pair = readonly [number, string];

/** Why an entity was left out; a curve when it was read. */
type Reading = DxfCurve | { readonly skip: string };

interface RawEntity {
  readonly type: string;
  readonly pairs: Pair[];
}

const zTolerance = 1e-9;

/** Reads a text DXF; throws `DxfError` for binary, foreign or damaged files. */
/**
 * An angle difference as a sweep in (0, 2π]: what adding full turns until it is positive gives,
 * in one step, so an absurd angle in a file (1e308 degrees) cannot keep the reader turning forever.
 */
function positiveTurn(sweep: number): number {
  if (sweep > 0) return sweep;
  const rest = sweep % (2 * Math.PI);
  return rest <= 0 ? rest + 2 * Math.PI : rest;
}

/** Told now and then how far a reader has come, as the share (0…1) of the file read. */
export type ReadProgress = (share: number) => void;

/** Entities read between two progress reports. */
const progressStep = 8192;

export function readDxf(text: string, progress?: ReadProgress): DxfResult {
  if (text.startsWith('AutoCAD Binary DXF')) throw new DxfError(dxfBinaryText);
  if (!/(^|\n|\r)[ \t]*0[ \t]*(\r\n|\r|\n)[ \t]*SECTION[ \t]*(\r|\n|$)/.test(text)) throw new DxfError(dxfNotDxfText);
  const pairs = readPairs(text.includes('\\U+') ? decodeDxfEscapes(text) : text);
  const unit = findUnit(pairs);
  const entities = entitySection(pairs);
  // Splitting the text into pairs takes about half of the time.
  progress?.(0.5);
  const curves: DxfCurve[] = [];
  const skippedKinds: Record<string, number> = {};
  let skipped = 0;
  const take = (reading: Reading) => {
    if ('skip' in reading) {
      skipped++;
      countSkip(skippedKinds, reading.skip);
    } else if (isSoundDxfCurve(reading)) curves.push(reading);
    else take({ skip: skipBroken });
  };
  for (let i = 0, next = progressStep; i < entities.length; i++) {
    if (progress && i >= next) {
      progress(0.5 + (0.5 * i) / entities.length);
      next = i + progressStep;
    }
    const e = entities[i];
    if (e.type === 'POLYLINE') {
      const vertices: RawEntity[] = [];
      let j = i + 1;
      while (j < entities.length && entities[j].type === 'VERTEX') vertices.push(entities[j++]);
      if (j < entities.length && entities[j].type === 'SEQEND') j++;
      i = j - 1;
      take(isPaperSpace(e) ? { skip: skipPaperSpace } : polylineEntity(e, vertices, unit.mm));
      continue;
    }
    if (e.type === 'VERTEX' || e.type === 'SEQEND') continue;
    // Frames, title blocks and layout notes of a sheet are not part of the model.
    take(isPaperSpace(e) ? { skip: skipPaperSpace } : entityCurve(e, unit.mm));
  }
  return { curves, skipped, skippedKinds, unit: unit.name };
}

function isPaperSpace(e: RawEntity): boolean {
  return num(e, 67) === 1;
}

/** Scaled numbers can still overflow (a huge coordinate in km, a bulge of 1e200): such curves are skipped. */
function isSoundDxfCurve(c: DxfCurve): boolean {
  return isSoundCurve(c.curve) && isSoundPlane(c.plane);
}

function readPairs(text: string): Pair[] {
  const lines = text.split(/\r\n|\r|\n/);
  const pairs: Pair[] = [];
  for (let i = 0; i + 1 < lines.length; i += 2) {
    const code = lines[i].trim();
    if (!/^[+-]?\d+$/.test(code)) throw new DxfError(dxfDamagedText);
    const pair: Pair = [Number(code), lines[i + 1].trim()];
    pairs.push(pair);
    // Whatever follows the end marker (blank lines, trailing junk) is not part of the drawing.
    if (pair[0] === 0 && pair[1] === 'EOF') break;
  }
  return pairs;
}

/** The unit of $INSUNITS; a code the format does not define is named and read as mm. */
function findUnit(pairs: readonly Pair[]): DxfUnit {
  const none = dxfUnits.get(0) as DxfUnit;
  for (let i = 0; i + 1 < pairs.length; i++) {
    if (pairs[i][0] === 9 && pairs[i][1] === '$INSUNITS') {
      const next = pairs[i + 1];
      if (next[0] !== 70) return none;
      const code = Number(next[1]);
      return dxfUnits.get(code) ?? { name: `Code ${next[1]} (unbekannt, als mm gelesen)`, mm: 1 };
    }
  }
  return none;
}

function entitySection(pairs: readonly Pair[]): RawEntity[] {
  let i = 0;
  for (; i + 1 < pairs.length; i++) {
    if (pairs[i][0] === 0 && pairs[i][1] === 'SECTION' && pairs[i + 1][0] === 2 && pairs[i + 1][1] === 'ENTITIES') break;
  }
  const out: RawEntity[] = [];
  for (i += 2; i < pairs.length; i++) {
    const [code, value] = pairs[i];
    if (code === 0) {
      if (value === 'ENDSEC') break;
      out.push({ type: value.toUpperCase(), pairs: [] });
    } else if (out.length > 0) {
      out[out.length - 1].pairs.push(pairs[i]);
    }
  }
  return out;
}

/** The first value of a code as a number; missing or unreadable values give the default. */
function num(e: RawEntity, code: number, fallback = 0): number {
  for (const [c, v] of e.pairs) {
    if (c === code) {
      const x = Number(v);
      return Number.isFinite(x) ? x : fallback;
    }
  }
  return fallback;
}

function all(e: RawEntity, code: number): number[] {
  const out: number[] = [];
  for (const [c, v] of e.pairs) {
    if (c === code) {
      const x = Number(v);
      out.push(Number.isFinite(x) ? x : 0);
    }
  }
  return out;
}

function layerOf(e: RawEntity): string {
  for (const [c, v] of e.pairs) if (c === 8) return v;
  return '0';
}

/** Null when the extrusion direction is not parallel to Z, else ±1 (−1: seen from below). */
function extrusionSign(e: RawEntity): number | null {
  const x = num(e, 210, 0);
  const y = num(e, 220, 0);
  const z = num(e, 230, 1);
  if (Math.abs(x) > zTolerance || Math.abs(y) > zTolerance) return null;
  return z < 0 ? -1 : 1;
}

function topCurve(curve: Curve2D, elevation: number, e: RawEntity): DxfCurve {
  return { curve, plane: { kind: 'xy', offset: elevation }, layer: layerOf(e) };
}

const tilted: Reading = { skip: skipTilted };
const solid3d: Reading = { skip: skip3d };
const broken: Reading = { skip: skipBroken };

function entityCurve(e: RawEntity, k: number): Reading {
  switch (e.type) {
    case 'LINE': {
      const a: Vec2 = [num(e, 10) * k, num(e, 20) * k];
      const b: Vec2 = [num(e, 11) * k, num(e, 21) * k];
      if (Math.abs(num(e, 30) - num(e, 31)) * k > zTolerance) return solid3d;
      if (a[0] === b[0] && a[1] === b[1]) return broken;
      return topCurve({ type: 'line', a, b }, num(e, 30) * k, e);
    }
    case 'CIRCLE':
    case 'ARC': {
      const sign = extrusionSign(e);
      const radius = num(e, 40) * k;
      if (sign === null) return tilted;
      if (!(radius > 0)) return broken;
      const center: Vec2 = [num(e, 10) * k * sign, num(e, 20) * k];
      const elevation = num(e, 30) * k * sign;
      if (e.type === 'CIRCLE') return topCurve({ type: 'circle', center, radius }, elevation, e);
      let start = (num(e, 50) * Math.PI) / 180;
      let end = (num(e, 51) * Math.PI) / 180;
      if (sign < 0) [start, end] = [Math.PI - end, Math.PI - start];
      return topCurve({ type: 'arc', center, radius, start, sweep: positiveTurn(end - start) }, elevation, e);
    }
    case 'LWPOLYLINE': {
      const sign = extrusionSign(e);
      if (sign === null) return tilted;
      const points: Vec2[] = [];
      const bulges: number[] = [];
      let x: number | null = null;
      for (const [c, v] of e.pairs) {
        const value = Number.isFinite(Number(v)) ? Number(v) : 0;
        if (c === 10) x = value;
        else if (c === 20 && x !== null) {
          points.push([x * k * sign, value * k]);
          bulges.push(0);
          x = null;
        } else if (c === 42 && points.length > 0) bulges[points.length - 1] = value * sign;
      }
      const curve = polylineFromBulges(points, bulges, (num(e, 70) & 1) !== 0);
      return curve ? topCurve(curve, num(e, 38) * k * sign, e) : broken;
    }
    case 'ELLIPSE':
      return ellipseEntity(e, k);
    case 'SPLINE':
      return splineEntity(e, k);
    default:
      return { skip: skipKindOfType.get(e.type) ?? e.type };
  }
}

/**
 * Centre and major axis of an ellipse are world coordinates, unlike those of arcs and circles; the
 * extrusion only says which way the parameter turns. Seen from below (as a mirror leaves it) the
 * minor axis points the other way, so the parameters run backwards: t on the file's ellipse is −t
 * on the same ellipse seen from above.
 */
function ellipseEntity(e: RawEntity, k: number): Reading {
  const sign = extrusionSign(e);
  if (sign === null || Math.abs(num(e, 31)) * k > zTolerance) return tilted;
  const mx = num(e, 11) * k;
  const my = num(e, 21) * k;
  const rx = Math.hypot(mx, my);
  const ry = rx * num(e, 40, 1);
  if (!(rx > 0) || !(ry > 0)) return broken;
  let start = num(e, 41, 0);
  let end = num(e, 42, 2 * Math.PI);
  if (sign < 0) [start, end] = [-end, -start];
  return topCurve(
    {
      type: 'ellipse',
      center: [num(e, 10) * k, num(e, 20) * k],
      rx,
      ry,
      rotation: Math.atan2(my, mx),
      start,
      sweep: positiveTurn(end - start),
    },
    num(e, 30) * k,
    e,
  );
}

function splineEntity(e: RawEntity, k: number): Reading {
  const degree = Math.round(num(e, 71, 3));
  const knots = all(e, 40);
  const xs = all(e, 10);
  const ys = all(e, 20);
  const zs = all(e, 30);
  const weights = all(e, 41);
  const count = Math.min(xs.length, ys.length);
  if (degree < 1 || count < degree + 1 || knots.length !== count + degree + 1) return broken;
  for (let i = 1; i < knots.length; i++) if (knots[i] < knots[i - 1]) return broken;
  if (!(knots[knots.length - 1] > knots[0])) return broken;
  const z0 = zs.length > 0 ? zs[0] : 0;
  if (zs.some((z) => Math.abs(z - z0) * k > zTolerance)) return solid3d;
  const points: Vec2[] = [];
  for (let i = 0; i < count; i++) points.push([xs[i] * k, ys[i] * k]);
  const rational = weights.length === count && weights.some((w) => Math.abs(w - 1) > 1e-12);
  // A weight of zero or below has no curve point; such a spline cannot be drawn.
  if (rational && weights.some((w) => !(w > 0))) return broken;
  const curve: Curve2D = rational
    ? { type: 'nurbs', degree, points, knots, weights }
    : { type: 'nurbs', degree, points, knots };
  return topCurve(curve, z0 * k, e);
}

/**
 * A 2D polyline lies in its object coordinate system like an LWPOLYLINE: one drawn in a tilted
 * system is left out and counted as those are, not laid flat at its object coordinates.
 */
function polylineEntity(e: RawEntity, vertices: readonly RawEntity[], k: number): Reading {
  const flags = num(e, 70);
  if ((flags & (8 | 16 | 64)) !== 0) return solid3d;
  const sign = extrusionSign(e);
  if (sign === null) return tilted;
  const points: Vec2[] = vertices.map((v) => [num(v, 10) * k * sign, num(v, 20) * k]);
  const bulges = vertices.map((v) => num(v, 42) * sign);
  const curve = polylineFromBulges(points, bulges, (flags & 1) !== 0);
  return curve ? topCurve(curve, num(e, 30) * k * sign, e) : broken;
}
