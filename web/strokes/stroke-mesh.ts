// Triangle meshes of strokes for the viewport: flat 2D triangle lists (doubles) in the
// stroke's plane, and the vertex streams of the pencil shading.

import type { Vec2 } from '../geometry/vec';
import { strokeHalfWidths, strokeTangents } from './half-widths';
import { capSegments } from './stroke-outlines';
import { strokeParts } from './stroke-parts';
import type { BlobPart, StrokePart } from './stroke-part';
import { cumulativeLengths, pressureOf, type PlanarPoint, type StrokeShapeStyle } from './stroke-point';

/**
 * Flat x, y, x, y, … with three vertices per triangle, in plane coordinates
 * (full double precision); later parts lie over earlier ones.
 */
export function strokeTriangles(points: readonly PlanarPoint[], style: StrokeShapeStyle): Float64Array {
  const parts = strokeParts(points, style);
  let size = 0;
  for (const part of parts) size += partTriangleCount(part) * 6;
  const out = new Float64Array(size);
  let at = 0;
  for (const part of parts) {
    at = part.kind === 'blob' ? blobTriangles(out, at, part) : ribbonTriangles(out, at, part.pts, part.hw);
  }
  return out;
}

function partTriangleCount(part: StrokePart): number {
  if (part.kind === 'blob') return part.ring.length;
  const n = part.pts.length;
  if (n === 0) return 0;
  return n === 1 ? 2 * capSegments : 2 * (n - 1) + 2 * capSegments;
}

export function blobTriangles(out: Float64Array, at: number, part: BlobPart): number {
  const { c, ring } = part;
  for (let k = 0; k < ring.length; k++) {
    const b = ring[(k + 1) % ring.length];
    out[at++] = c[0];
    out[at++] = c[1];
    out[at++] = ring[k][0];
    out[at++] = ring[k][1];
    out[at++] = b[0];
    out[at++] = b[1];
  }
  return at;
}

/**
 * Pieces of a half-round cap of radius r whose rim keeps within tol of the
 * round: as many as the stroke engine draws (capSegments) without tol, else
 * the fewest that do, and none once the whole cap lies within tol of the
 * band's flat end. A chord over the angle a strays r·(1 − cos(a/2)).
 */
export function capPiecesWithin(r: number, tol: number): number {
  if (!(tol > 0)) return capSegments;
  if (!(r > tol)) return 0;
  const n = Math.ceil(Math.PI / (2 * Math.acos(1 - tol / r)));
  return Math.min(capSegments, Math.max(2, n));
}

/** Pieces of the full round dot of a band of one point: twice a cap's, at least a triangle. */
function dotPiecesWithin(r: number, tol: number): number {
  return Math.max(3, 2 * capPiecesWithin(r, tol));
}

/** The triangles ribbonTriangles writes for a band of these points and half widths at tol. */
export function ribbonTriangleCount(pts: readonly Vec2[], hw: readonly number[], tol = 0): number {
  const n = pts.length;
  if (n === 0) return 0;
  if (n === 1) return tol > 0 ? dotPiecesWithin(hw[0], tol) : 2 * capSegments;
  return 2 * (n - 1) + capPiecesWithin(hw[0], tol) + capPiecesWithin(hw[n - 1], tol);
}

/**
 * Writes the triangles of one band at out[at]: two per segment, half-round caps
 * at both ends, their rims within tol of the round (as the stroke engine draws
 * them without tol). Returns the index after the last value written.
 */
export function ribbonTriangles(out: Float64Array, at: number, pts: readonly Vec2[], hw: readonly number[], tol = 0): number {
  const n = pts.length;
  if (n === 0) return at;
  if (n === 1) return fan(out, at, pts[0], Math.PI / 2, hw[0], tol > 0 ? dotPiecesWithin(hw[0], tol) : 2 * capSegments, 2 * Math.PI);
  const t = strokeTangents(pts);
  at = ribbonSegmentTriangles(out, at, pts, hw, t, 0, n - 1);
  if (!(tol > 0)) return ribbonCapTriangles(out, at, pts, hw, t);
  at = fan(out, at, pts[n - 1], perpAngle(t[n - 1][0], t[n - 1][1]), hw[n - 1], capPiecesWithin(hw[n - 1], tol), Math.PI);
  return fan(out, at, pts[0], perpAngle(-t[0][0], -t[0][1]), hw[0], capPiecesWithin(hw[0], tol), Math.PI);
}

/** Vertices of a band's two half-round caps (6 per segment, 2 · 3 · capSegments for the caps). */
export const bandCapVertices = 6 * capSegments;

/**
 * Writes the two triangles of each band segment k → k + 1 for k0 ≤ k < k1; t
 * holds the tangents of the band's points (only those of k0 … k1 are read).
 */
export function ribbonSegmentTriangles(
  out: Float64Array,
  at: number,
  pts: readonly Vec2[],
  hw: readonly number[],
  t: readonly Vec2[],
  k0: number,
  k1: number,
): number {
  if (k0 >= k1) return at;
  let lx = pts[k0][0] - t[k0][1] * hw[k0];
  let ly = pts[k0][1] + t[k0][0] * hw[k0];
  let rx = pts[k0][0] + t[k0][1] * hw[k0];
  let ry = pts[k0][1] - t[k0][0] * hw[k0];
  for (let k = k0; k < k1; k++) {
    const p = pts[k + 1];
    const nlx = p[0] - t[k + 1][1] * hw[k + 1];
    const nly = p[1] + t[k + 1][0] * hw[k + 1];
    const nrx = p[0] + t[k + 1][1] * hw[k + 1];
    const nry = p[1] - t[k + 1][0] * hw[k + 1];
    out[at++] = lx;
    out[at++] = ly;
    out[at++] = rx;
    out[at++] = ry;
    out[at++] = nlx;
    out[at++] = nly;
    out[at++] = rx;
    out[at++] = ry;
    out[at++] = nrx;
    out[at++] = nry;
    out[at++] = nlx;
    out[at++] = nly;
    lx = nlx;
    ly = nly;
    rx = nrx;
    ry = nry;
  }
  return at;
}

/** The half-round caps of a band of at least two points: at its last point, then at its first. */
export function ribbonCapTriangles(out: Float64Array, at: number, pts: readonly Vec2[], hw: readonly number[], t: readonly Vec2[]): number {
  const n = pts.length;
  return bandEndCaps(out, at, pts[n - 1], hw[n - 1], t[n - 1], pts[0], hw[0], t[0]);
}

/** The half-round caps of a band from its last and first point, half width and tangent. */
export function bandEndCaps(
  out: Float64Array,
  at: number,
  last: Vec2,
  lastHw: number,
  lastT: Vec2,
  first: Vec2,
  firstHw: number,
  firstT: Vec2,
): number {
  at = fan(out, at, last, perpAngle(lastT[0], lastT[1]), lastHw, capSegments, Math.PI);
  return fan(out, at, first, perpAngle(-firstT[0], -firstT[1]), firstHw, capSegments, Math.PI);
}

/** The full round dot of a band of one point. */
export function ribbonDotTriangles(out: Float64Array, at: number, centre: Vec2, radius: number): number {
  return fan(out, at, centre, Math.PI / 2, radius, 2 * capSegments, 2 * Math.PI);
}

/** Angle of the direction turned a quarter left. */
function perpAngle(dx: number, dy: number): number {
  return Math.atan2(dx, -dy);
}

/** count fan triangles (centre, rim at a − k·step, rim at a − (k + 1)·step) over span. */
function fan(out: Float64Array, at: number, c: Vec2, a: number, radius: number, count: number, span: number): number {
  for (let k = 0; k < count; k++) {
    const a0 = a - (k / count) * span;
    const a1 = a - ((k + 1) / count) * span;
    out[at++] = c[0];
    out[at++] = c[1];
    out[at++] = c[0] + Math.cos(a0) * radius;
    out[at++] = c[1] + Math.sin(a0) * radius;
    out[at++] = c[0] + Math.cos(a1) * radius;
    out[at++] = c[1] + Math.sin(a1) * radius;
  }
  return at;
}

/** Per-vertex data of the pencil shading, three vertices per triangle. */
export interface StrokeVertexStreams {
  /** x, y of the vertex in the plane (also its position). */
  readonly uv: Float64Array;
  /** Pressure of the vertex's stroke point, 0…1. */
  readonly press: Float64Array;
  /** 0 on the centre line, 1 on the edge. */
  readonly across: Float64Array;
  /** Arc length of the vertex's stroke point. */
  readonly along: Float64Array;
}

/** The pencil mesh: one band over all points (no texture parts), with shading streams. */
export function strokeVertexStreams(points: readonly PlanarPoint[], style: StrokeShapeStyle): StrokeVertexStreams {
  const n = points.length;
  const vertices = n === 0 ? 0 : n === 1 ? 3 * 2 * capSegments : 3 * (4 * (n - 1) + 2 * capSegments);
  const streams: StrokeVertexStreams = {
    uv: new Float64Array(2 * vertices),
    press: new Float64Array(vertices),
    across: new Float64Array(vertices),
    along: new Float64Array(vertices),
  };
  if (n === 0) return streams;
  const band: PencilBand = {
    points,
    hw: strokeHalfWidths(points, style),
    along: cumulativeLengths(points),
    t: n === 1 ? [] : strokeTangents(points),
  };
  if (n === 1) {
    pencilDotStreams(streams, 0, band);
    return streams;
  }
  let v = pencilSegmentStreams(streams, 0, band, 0, n - 1);
  v = pencilCapStreams(streams, v, band);
  return streams;
}

/** What the pencil streams are written from: the points with their half widths, arc lengths and tangents. */
export interface PencilBand {
  readonly points: readonly PlanarPoint[];
  readonly hw: readonly number[];
  readonly along: readonly number[];
  /** Tangents (only those of the points written are read). */
  readonly t: readonly Vec2[];
}

/** Vertices of the pencil streams: 12 per segment, 24 per half-round cap. */
export const pencilSegmentVertices = 12;
export const pencilCapVertices = 3 * capSegments;

function writeVertex(s: StrokeVertexStreams, v: number, x: number, y: number, band: PencilBand, k: number, edge: number): void {
  s.uv[2 * v] = x;
  s.uv[2 * v + 1] = y;
  s.press[v] = pressureOf(band.points[k]);
  s.across[v] = edge;
  s.along[v] = band.along[k];
}

function capFan(s: StrokeVertexStreams, v: number, band: PencilBand, k: number, a: number, count: number, span: number): number {
  const cx = band.points[k][0];
  const cy = band.points[k][1];
  const r = band.hw[k];
  for (let j = 0; j < count; j++) {
    const a0 = a - (j / count) * span;
    const a1 = a - ((j + 1) / count) * span;
    writeVertex(s, v++, cx, cy, band, k, 0);
    writeVertex(s, v++, cx + Math.cos(a0) * r, cy + Math.sin(a0) * r, band, k, 1);
    writeVertex(s, v++, cx + Math.cos(a1) * r, cy + Math.sin(a1) * r, band, k, 1);
  }
  return v;
}

/** Writes the streams of segments k0 … k1 − 1 from vertex v on: the left side, then the right side of each. */
export function pencilSegmentStreams(s: StrokeVertexStreams, v: number, band: PencilBand, k0: number, k1: number): number {
  const { points, hw, t } = band;
  for (let k = k0; k < k1; k++) {
    const c0x = points[k][0];
    const c0y = points[k][1];
    const c1x = points[k + 1][0];
    const c1y = points[k + 1][1];
    for (let side = 1; side >= -1; side -= 2) {
      const s0x = c0x - side * t[k][1] * hw[k];
      const s0y = c0y + side * t[k][0] * hw[k];
      const s1x = c1x - side * t[k + 1][1] * hw[k + 1];
      const s1y = c1y + side * t[k + 1][0] * hw[k + 1];
      writeVertex(s, v++, s0x, s0y, band, k, 1);
      writeVertex(s, v++, c0x, c0y, band, k, 0);
      writeVertex(s, v++, s1x, s1y, band, k + 1, 1);
      writeVertex(s, v++, c0x, c0y, band, k, 0);
      writeVertex(s, v++, c1x, c1y, band, k + 1, 0);
      writeVertex(s, v++, s1x, s1y, band, k + 1, 1);
    }
  }
  return v;
}

/** The half-round caps of a pencil band of at least two points: at its last point, then at its first. */
export function pencilCapStreams(s: StrokeVertexStreams, v: number, band: PencilBand): number {
  const n = band.points.length;
  const t = band.t;
  v = capFan(s, v, band, n - 1, perpAngle(t[n - 1][0], t[n - 1][1]), capSegments, Math.PI);
  return capFan(s, v, band, 0, perpAngle(-t[0][0], -t[0][1]), capSegments, Math.PI);
}

/** The full round dot of a pencil band of one point. */
export function pencilDotStreams(s: StrokeVertexStreams, v: number, band: PencilBand): number {
  return capFan(s, v, band, 0, Math.PI / 2, 2 * capSegments, 2 * Math.PI);
}
