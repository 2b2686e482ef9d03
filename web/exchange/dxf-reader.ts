// Text DXF of any release: the curves of the ENTITIES section in millimetres,
// each on the top view at its elevation. What cannot become a drawing curve
// (texts, blocks, hatches, 3D entities, entities tilted against the top view)
// is counted, never guessed.
import type { Curve2D } from '../geometry/curve';
import { isSoundCurve, isSoundPlane } from '../geometry/curve-check';
import type { Plane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { polylineFromBulges } from './bulge';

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
  readonly unit: string;
}

/** $INSUNITS code -> name and millimetres per unit. */
export const dxfUnits: ReadonlyMap<number, { readonly name: string; readonly mm: number }> = new Map([
  [0, { name: 'ohne Angabe (als mm gelesen)', mm: 1 }],
  [1, { name: 'Zoll', mm: 25.4 }],
  [2, { name: 'Fuß', mm: 304.8 }],
  [4, { name: 'mm', mm: 1 }],
  [5, { name: 'cm', mm: 10 }],
  [6, { name: 'm', mm: 1000 }],
  [7, { name: 'km', mm: 1_000_000 }],
  [8, { name: 'Mikrozoll', mm: 0.0000254 }],
  [9, { name: 'mil', mm: 0.0254 }],
  [10, { name: 'Yard', mm: 914.4 }],
  [14, { name: 'dm', mm: 100 }],
]);

type Pair = readonly [number, string];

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

export function readDxf(text: string): DxfResult {
  if (text.startsWith('AutoCAD Binary DXF')) throw new DxfError(dxfBinaryText);
  if (!/(^|\n|\r)[ \t]*0[ \t]*(\r\n|\r|\n)[ \t]*SECTION[ \t]*(\r|\n|$)/.test(text)) throw new DxfError(dxfNotDxfText);
  const pairs = readPairs(text);
  const unitCode = findUnitCode(pairs);
  const unit = dxfUnits.get(unitCode) ?? (dxfUnits.get(0) as { name: string; mm: number });
  const entities = entitySection(pairs);
  const curves: DxfCurve[] = [];
  let skipped = 0;
  for (let i = 0; i < entities.length; i++) {
    const e = entities[i];
    if (e.type === 'POLYLINE') {
      const vertices: RawEntity[] = [];
      let j = i + 1;
      while (j < entities.length && entities[j].type === 'VERTEX') vertices.push(entities[j++]);
      if (j < entities.length && entities[j].type === 'SEQEND') j++;
      i = j - 1;
      const curve = polylineEntity(e, vertices, unit.mm);
      if (curve && isSoundDxfCurve(curve)) curves.push(curve);
      else skipped++;
      continue;
    }
    if (e.type === 'VERTEX' || e.type === 'SEQEND') continue;
    const curve = entityCurve(e, unit.mm);
    if (curve && isSoundDxfCurve(curve)) curves.push(curve);
    else skipped++;
  }
  return { curves, skipped, unit: unit.name };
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

function findUnitCode(pairs: readonly Pair[]): number {
  for (let i = 0; i + 1 < pairs.length; i++) {
    if (pairs[i][0] === 9 && pairs[i][1] === '$INSUNITS') {
      const next = pairs[i + 1];
      if (next[0] !== 70) return 0;
      const code = Number(next[1]);
      return Number.isInteger(code) && dxfUnits.has(code) ? code : 0;
    }
  }
  return 0;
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

function entityCurve(e: RawEntity, k: number): DxfCurve | null {
  switch (e.type) {
    case 'LINE': {
      const a: Vec2 = [num(e, 10) * k, num(e, 20) * k];
      const b: Vec2 = [num(e, 11) * k, num(e, 21) * k];
      if (Math.abs(num(e, 30) - num(e, 31)) * k > zTolerance) return null;
      if (a[0] === b[0] && a[1] === b[1]) return null;
      return topCurve({ type: 'line', a, b }, num(e, 30) * k, e);
    }
    case 'CIRCLE':
    case 'ARC': {
      const sign = extrusionSign(e);
      const radius = num(e, 40) * k;
      if (sign === null || !(radius > 0)) return null;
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
      if (sign === null) return null;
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
      return curve ? topCurve(curve, num(e, 38) * k * sign, e) : null;
    }
    case 'ELLIPSE': {
      const sign = extrusionSign(e);
      if (sign !== 1 || Math.abs(num(e, 31)) * k > zTolerance) return null;
      const mx = num(e, 11) * k;
      const my = num(e, 21) * k;
      const rx = Math.hypot(mx, my);
      const ry = rx * num(e, 40, 1);
      if (!(rx > 0) || !(ry > 0)) return null;
      const start = num(e, 41, 0);
      const end = num(e, 42, 2 * Math.PI);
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
    case 'SPLINE':
      return splineEntity(e, k);
    default:
      return null;
  }
}

function splineEntity(e: RawEntity, k: number): DxfCurve | null {
  const degree = Math.round(num(e, 71, 3));
  const knots = all(e, 40);
  const xs = all(e, 10);
  const ys = all(e, 20);
  const zs = all(e, 30);
  const weights = all(e, 41);
  const count = Math.min(xs.length, ys.length);
  if (degree < 1 || count < degree + 1 || knots.length !== count + degree + 1) return null;
  for (let i = 1; i < knots.length; i++) if (knots[i] < knots[i - 1]) return null;
  if (!(knots[knots.length - 1] > knots[0])) return null;
  const z0 = zs.length > 0 ? zs[0] : 0;
  if (zs.some((z) => Math.abs(z - z0) * k > zTolerance)) return null;
  const points: Vec2[] = [];
  for (let i = 0; i < count; i++) points.push([xs[i] * k, ys[i] * k]);
  const rational = weights.length === count && weights.some((w) => Math.abs(w - 1) > 1e-12);
  // A weight of zero or below has no curve point; such a spline cannot be drawn.
  if (rational && weights.some((w) => !(w > 0))) return null;
  const curve: Curve2D = rational
    ? { type: 'nurbs', degree, points, knots, weights }
    : { type: 'nurbs', degree, points, knots };
  return topCurve(curve, z0 * k, e);
}

function polylineEntity(e: RawEntity, vertices: readonly RawEntity[], k: number): DxfCurve | null {
  const flags = num(e, 70);
  if ((flags & (8 | 16 | 64)) !== 0) return null;
  const sign = extrusionSign(e) ?? 1;
  const points: Vec2[] = vertices.map((v) => [num(v, 10) * k * sign, num(v, 20) * k]);
  const bulges = vertices.map((v) => num(v, 42) * sign);
  const curve = polylineFromBulges(points, bulges, (flags & 1) !== 0);
  return curve ? topCurve(curve, num(e, 30) * k * sign, e) : null;
}
