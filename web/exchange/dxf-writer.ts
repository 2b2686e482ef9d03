// ASCII DXF of release 12 (AC1009), in millimetres: lines, circles and arcs of
// the top view stay exact, every other top-view curve becomes a 2D polyline
// with bulges, and curves on other planes become 3D polylines.
import type { Arc2D, Curve2D } from '../geometry/curve';
import { curveSegments } from '../geometry/pieces';
import type { Plane } from '../geometry/plane';
import { planeToWorld } from '../geometry/plane';
import { tessellateCurve } from '../geometry/tessellate';
import { xfIsIdentity } from '../geometry/transform';
import type { Vec2, Vec3 } from '../geometry/vec';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';

export interface DxfInput {
  readonly entities: readonly Entity[];
  readonly layers: readonly DrawingLayer[];
}

/** The ACI colours this writer chooses from, with the RGB each stands for. */
const aciTable: readonly (readonly [number, number, number, number])[] = [
  [1, 255, 0, 0],
  [2, 255, 255, 0],
  [3, 0, 255, 0],
  [4, 0, 255, 255],
  [5, 0, 0, 255],
  [6, 255, 0, 255],
  [7, 255, 255, 255],
  [8, 128, 128, 128],
  [9, 192, 192, 192],
  [30, 255, 127, 0],
  [40, 255, 191, 0],
  [11, 255, 127, 127],
  [51, 255, 255, 127],
  [91, 127, 255, 127],
  [131, 127, 255, 255],
  [171, 127, 127, 255],
  [211, 255, 127, 255],
  [210, 190, 0, 255],
];

/** Chord tolerance of the extents (mm). */
const extentsTolerance = 0.1;
/** Chord tolerance of curves written as polylines (mm). */
const polylineTolerance = 0.01;
const fullTurnLimit = 2 * Math.PI - 1e-9;

const umlauts: Readonly<Record<string, string>> = {
  ä: 'ae',
  ö: 'oe',
  ü: 'ue',
  Ä: 'AE',
  Ö: 'OE',
  Ü: 'UE',
  ß: 'ss',
};

/** A layer name that every DXF reader accepts: ASCII letters, digits, "_", "$"
 * and "-", at most 31 characters, never empty. */
export function dxfLayerName(name: string): string {
  let out = '';
  for (const ch of name) out += umlauts[ch] ?? (/^[A-Za-z0-9_$-]$/.test(ch) ? ch : '_');
  out = out.slice(0, 31);
  return out === '' ? 'EBENE' : out;
}

/** The ACI number whose colour is nearest to "#rrggbb" (the first of equals);
 * 7 for a text that is no such colour. */
export function nearestAci(color: string): number {
  const m = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(color);
  if (!m) return 7;
  const r = parseInt(m[1], 16);
  const g = parseInt(m[2], 16);
  const b = parseInt(m[3], 16);
  let best = 7;
  let bestDistance = Infinity;
  for (const [aci, tr, tg, tb] of aciTable) {
    const d = (r - tr) ** 2 + (g - tg) ** 2 + (b - tb) ** 2;
    if (d < bestDistance) {
      bestDistance = d;
      best = aci;
    }
  }
  return best;
}

/** A number rounded to 6 decimals in its shortest form; minus zero is "0". */
export function dxfNumber(value: number): string {
  // Whole numbers are most of a drawing's coordinates; their shortest form needs no rounding.
  if (Number.isSafeInteger(value)) return value === 0 ? '0' : String(value);
  const text = value.toFixed(6);
  let end = text.length;
  if (text.indexOf('.') < 0) return text;
  while (text.charCodeAt(end - 1) === 48) end--;
  if (text.charCodeAt(end - 1) === 46) end--;
  const short = end === text.length ? text : text.slice(0, end);
  return short === '-0' ? '0' : short;
}

/** Layer id -> converted name, unique ignoring case, in list order. */
function layerNames(layers: readonly DrawingLayer[]): Map<string, string> {
  const used = new Set<string>(['0']);
  const names = new Map<string, string>();
  for (const layer of layers) {
    const base = dxfLayerName(layer.name);
    let name = base;
    for (let n = 2; used.has(name.toUpperCase()); n++) name = `${base.slice(0, 28)}_${n}`;
    used.add(name.toUpperCase());
    names.set(layer.id, name);
  }
  return names;
}

/** True for the top view: the xy plane without a tilt. */
function isTopView(plane: Plane): boolean {
  return plane.kind === 'xy' && (plane.xf === undefined || xfIsIdentity(plane.xf));
}

interface BulgeVertex {
  readonly p: Vec2;
  readonly bulge: number;
}

function arcPoint(a: Arc2D, angle: number): Vec2 {
  return [a.center[0] + a.radius * Math.cos(angle), a.center[1] + a.radius * Math.sin(angle)];
}

/** The vertices of a top-view curve as a polyline with bulges, and whether it closes. */
function bulgeVertices(curve: Curve2D): { vertices: BulgeVertex[]; closed: boolean } {
  const vertices: BulgeVertex[] = [];
  let end: Vec2 | null = null;
  for (const piece of curveSegments(curve)) {
    if (piece.type === 'line') {
      vertices.push({ p: piece.a, bulge: 0 });
      end = piece.b;
    } else if (piece.type === 'arc') {
      const parts = Math.abs(piece.sweep) > Math.PI ? 2 : 1;
      const sweep = piece.sweep / parts;
      for (let i = 0; i < parts; i++) {
        vertices.push({ p: arcPoint(piece, piece.start + i * sweep), bulge: Math.tan(sweep / 4) });
      }
      end = arcPoint(piece, piece.start + piece.sweep);
    } else {
      const pts = tessellateCurve(piece, polylineTolerance).pts;
      for (let i = 0; i + 1 < pts.length; i++) vertices.push({ p: pts[i], bulge: 0 });
      end = pts[pts.length - 1] ?? end;
    }
  }
  if (end === null || vertices.length === 0) return { vertices, closed: false };
  const first = vertices[0].p;
  if (Math.hypot(end[0] - first[0], end[1] - first[1]) <= 1e-9) return { vertices, closed: true };
  vertices.push({ p: end, bulge: 0 });
  return { vertices, closed: false };
}

const cr = 13;
const lf = 10;
const minus = 45;
const dot = 46;
const zero = 48;

/**
 * Collects group-code/value pairs as ASCII bytes; every line ends with CR LF. The text of a big
 * drawing is tens of megabytes: written as bytes it makes no strings to collect, and numbers are
 * printed digit by digit as `dxfNumber` prints them.
 */
class DxfText {
  private bytes = new Uint8Array(1 << 16);
  private at = 0;

  private room(n: number): void {
    if (this.at + n <= this.bytes.length) return;
    const grown = new Uint8Array(Math.max(2 * this.bytes.length, this.at + n));
    grown.set(this.bytes.subarray(0, this.at));
    this.bytes = grown;
  }

  private text(value: string): void {
    this.room(value.length);
    for (let i = 0; i < value.length; i++) {
      const c = value.charCodeAt(i);
      // Every name and word this writer puts is ASCII; anything else goes as UTF-8.
      if (c > 127) {
        const encoded = new TextEncoder().encode(value);
        this.room(encoded.length);
        this.bytes.set(encoded, this.at);
        this.at += encoded.length;
        return;
      }
      this.bytes[this.at + i] = c;
    }
    this.at += value.length;
  }

  /** A whole number from 0 to 2^53. */
  private whole(value: number): void {
    this.room(16);
    if (value < 10) {
      this.bytes[this.at++] = zero + value;
      return;
    }
    let end = this.at;
    for (let v = value; v >= 1; v = Math.floor(v / 10)) end++;
    this.at = end;
    for (let v = value; v >= 1; v = Math.floor(v / 10)) this.bytes[--end] = zero + (v % 10);
  }

  private number(value: number): void {
    if (Number.isSafeInteger(value)) {
      if (value < 0) this.text('-');
      this.whole(Math.abs(value));
      return;
    }
    const size = Math.abs(value);
    // Below 1e8 the millionths are within 0.01 of the exact ones, so rounding them gives the
    // digits toFixed(6) gives unless they are that near a half; those are printed by it.
    if (size < 1e8) {
      const scaled = size * 1e6;
      const rounded = Math.round(scaled);
      if (Math.abs(Math.abs(scaled - rounded) - 0.5) > 0.01) {
        if (rounded === 0) {
          this.whole(0);
          return;
        }
        if (value < 0) this.text('-');
        const units = Math.floor(rounded / 1e6);
        let fraction = rounded - units * 1e6;
        this.whole(units);
        if (fraction === 0) return;
        this.room(7);
        this.bytes[this.at++] = dot;
        for (let digit = 100_000; fraction > 0; digit /= 10) {
          const d = Math.floor(fraction / digit);
          this.bytes[this.at++] = zero + d;
          fraction -= d * digit;
        }
        return;
      }
    }
    this.text(dxfNumber(value));
  }

  pair(code: number, value: string | number): void {
    this.whole(code);
    this.room(2);
    this.bytes[this.at++] = cr;
    this.bytes[this.at++] = lf;
    if (typeof value === 'number') this.number(value);
    else this.text(value);
    this.room(2);
    this.bytes[this.at++] = cr;
    this.bytes[this.at++] = lf;
  }

  point(code: number, p: Vec3): void {
    this.pair(code, p[0]);
    this.pair(code + 10, p[1]);
    this.pair(code + 20, p[2]);
  }

  /** The bytes collected since the last call. */
  take(): Uint8Array {
    const out = this.bytes.slice(0, this.at);
    this.at = 0;
    return out;
  }
}

const decoder = new TextDecoder();
const textOf = (bytes: Uint8Array): string => decoder.decode(bytes);

/** Entities written between two pauses of `dxfPieces`. */
const entitiesPerPiece = 200;

function degrees(angle: number): number {
  const d = ((angle * 180) / Math.PI) % 360;
  const positive = d < 0 ? d + 360 : d;
  // Rounding to 6 decimals must not turn 359.9999999 into 360.
  return Number(dxfNumber(positive)) >= 360 ? 0 : positive;
}

function writeEntity(out: DxfText, entity: Entity, layer: string): void {
  const { curve, plane } = entity;
  if (!isTopView(plane)) {
    out.pair(0, 'POLYLINE');
    out.pair(8, layer);
    out.pair(66, 1);
    out.point(10, [0, 0, 0]);
    out.pair(70, 8);
    for (const p of tessellateCurve(curve, polylineTolerance).pts) {
      out.pair(0, 'VERTEX');
      out.pair(8, layer);
      out.point(10, planeToWorld(plane, p));
      out.pair(70, 32);
    }
    out.pair(0, 'SEQEND');
    out.pair(8, layer);
    return;
  }
  const z = plane.offset;
  if (curve.type === 'line') {
    out.pair(0, 'LINE');
    out.pair(8, layer);
    out.point(10, [curve.a[0], curve.a[1], z]);
    out.point(11, [curve.b[0], curve.b[1], z]);
    return;
  }
  if (curve.type === 'circle') {
    out.pair(0, 'CIRCLE');
    out.pair(8, layer);
    out.point(10, [curve.center[0], curve.center[1], z]);
    out.pair(40, curve.radius);
    return;
  }
  if (curve.type === 'arc' && Math.abs(curve.sweep) < fullTurnLimit) {
    const start = curve.sweep >= 0 ? curve.start : curve.start + curve.sweep;
    out.pair(0, 'ARC');
    out.pair(8, layer);
    out.point(10, [curve.center[0], curve.center[1], z]);
    out.pair(40, curve.radius);
    out.pair(50, degrees(start));
    out.pair(51, degrees(start + Math.abs(curve.sweep)));
    return;
  }
  const { vertices, closed } = bulgeVertices(curve);
  out.pair(0, 'POLYLINE');
  out.pair(8, layer);
  out.pair(66, 1);
  out.point(10, [0, 0, z]);
  out.pair(70, closed ? 1 : 0);
  for (const v of vertices) {
    out.pair(0, 'VERTEX');
    out.pair(8, layer);
    out.point(10, [v.p[0], v.p[1], z]);
    if (Math.abs(v.bulge) > 1e-12) out.pair(42, v.bulge);
  }
  out.pair(0, 'SEQEND');
  out.pair(8, layer);
}

/** The box around entities' points; with no points, min is +Infinity and max -Infinity. */
export interface DxfExtents {
  readonly min: Vec3;
  readonly max: Vec3;
}

/** The extents of the entities given one by one. */
export function extentsTracker(): { add(e: Entity): void; box(): DxfExtents } {
  const min: Vec3 = [Infinity, Infinity, Infinity];
  const max: Vec3 = [-Infinity, -Infinity, -Infinity];
  return {
    add(e: Entity): void {
      for (const p of tessellateCurve(e.curve, extentsTolerance).pts) {
        const w = planeToWorld(e.plane, p);
        for (let i = 0; i < 3; i++) {
          min[i] = Math.min(min[i], w[i]);
          max[i] = Math.max(max[i], w[i]);
        }
      }
    },
    box: () => ({ min, max }),
  };
}

/** The box around both boxes: that of the entities of both. */
export function joinedExtents(a: DxfExtents, b: DxfExtents): DxfExtents {
  const min: Vec3 = [Math.min(a.min[0], b.min[0]), Math.min(a.min[1], b.min[1]), Math.min(a.min[2], b.min[2])];
  const max: Vec3 = [Math.max(a.max[0], b.max[0]), Math.max(a.max[1], b.max[1]), Math.max(a.max[2], b.max[2])];
  return { min, max };
}

/** The DXF text of the entities; only their plane, curve and layer are written. */
export function writeDxf(input: DxfInput): string {
  let text = '';
  for (const piece of dxfPieces(input)) text += piece;
  return text;
}

/**
 * The DXF text of `writeDxf` in pieces, a few hundred entities each (some pieces are empty:
 * they only mark a place where the caller may pause), so that a big drawing can be written
 * without holding the page for the whole of it.
 */
export function* dxfPieces(input: DxfInput): Generator<string> {
  const bounds = extentsTracker();
  for (let i = 0; i < input.entities.length; i++) {
    bounds.add(input.entities[i]);
    if (i % entitiesPerPiece === entitiesPerPiece - 1) yield '';
  }
  yield* dxfPart(input, bounds.box(), true);
}

/**
 * A part of the text of `dxfPieces`, in pieces as there: the head with the box (the extents of
 * all entities of the whole text) unless it is null, the input's entities, the end when `last`.
 * The parts of consecutive runs of entities, the first with the head and the last with the end,
 * join to the whole text, so that a big text can be written in several workers side by side.
 */
export function* dxfPart(input: DxfInput, head: DxfExtents | null, last: boolean): Generator<string> {
  const out = dxfPartWriter(input.layers);
  if (head) out.head(head);
  for (let i = 0; i < input.entities.length; i++) {
    out.entity(input.entities[i]);
    if (i % entitiesPerPiece === entitiesPerPiece - 1) yield textOf(out.take());
  }
  if (last) out.end();
  yield textOf(out.take());
}

/**
 * The text of a part (`dxfPart`) written as its entities come: the head, the entities in their
 * order and the end, each when asked for, and the text gathered since the last `take`.
 */
export interface DxfPartWriter {
  head(box: DxfExtents): void;
  entity(e: Entity): void;
  end(): void;
  /** The text since the last call, as bytes (ASCII). */
  take(): Uint8Array;
}

export function dxfPartWriter(layers: readonly DrawingLayer[]): DxfPartWriter {
  const names = layerNames(layers);
  const out = new DxfText();
  return {
    head: (box) => writeHead(out, layers, names, box),
    entity: (e) => writeEntity(out, e, names.get(e.layerId) ?? '0'),
    end: () => {
      out.pair(0, 'ENDSEC');
      out.pair(0, 'EOF');
    },
    take: () => out.take(),
  };
}

/** Everything before the first entity: header, tables, blocks, the start of the entities. */
function writeHead(out: DxfText, layers: readonly DrawingLayer[], names: Map<string, string>, box: DxfExtents): void {
  const empty = box.min[0] === Infinity;
  const min: Vec3 = empty ? [0, 0, 0] : box.min;
  const max: Vec3 = empty ? [0, 0, 0] : box.max;
  out.pair(999, 'Quarvel - DXF R12 - Einheit mm');
  out.pair(0, 'SECTION');
  out.pair(2, 'HEADER');
  out.pair(9, '$ACADVER');
  out.pair(1, 'AC1009');
  out.pair(9, '$INSBASE');
  out.point(10, [0, 0, 0]);
  out.pair(9, '$EXTMIN');
  out.point(10, min);
  out.pair(9, '$EXTMAX');
  out.point(10, max);
  out.pair(9, '$MEASUREMENT');
  out.pair(70, 1);
  out.pair(0, 'ENDSEC');

  out.pair(0, 'SECTION');
  out.pair(2, 'TABLES');
  out.pair(0, 'TABLE');
  out.pair(2, 'LTYPE');
  out.pair(70, 1);
  out.pair(0, 'LTYPE');
  out.pair(2, 'CONTINUOUS');
  out.pair(70, 0);
  out.pair(3, 'Solid line');
  out.pair(72, 65);
  out.pair(73, 0);
  out.pair(40, '0.0');
  out.pair(0, 'ENDTAB');
  out.pair(0, 'TABLE');
  out.pair(2, 'LAYER');
  out.pair(70, layers.length + 1);
  const layerEntry = (name: string, aci: number): void => {
    out.pair(0, 'LAYER');
    out.pair(2, name);
    out.pair(70, 0);
    out.pair(62, aci);
    out.pair(6, 'CONTINUOUS');
  };
  layerEntry('0', 7);
  for (const layer of layers) {
    const aci = nearestAci(layer.color);
    layerEntry(names.get(layer.id) ?? '0', layer.visible ? aci : -aci);
  }
  out.pair(0, 'ENDTAB');
  out.pair(0, 'ENDSEC');

  out.pair(0, 'SECTION');
  out.pair(2, 'BLOCKS');
  out.pair(0, 'ENDSEC');

  out.pair(0, 'SECTION');
  out.pair(2, 'ENTITIES');
}
