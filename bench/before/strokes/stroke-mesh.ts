// As it was before the live stroke was extended piece by piece (the benchmarks' baseline).
// Triangle meshes of strokes for the viewport: flat 2D triangle lists (doubles) in the
// stroke's plane, and the vertex streams of the pencil shading.

import type { Vec2 } from '../../../web/geometry/vec';
import { strokeHalfWidths, strokeTangents } from './half-widths';
import { capSegments } from '../../../web/strokes/stroke-outlines';
import { strokeParts } from './stroke-parts';
import type { BlobPart, StrokePart } from '../../../web/strokes/stroke-part';
import { cumulativeLengths, pressureOf, type PlanarPoint, type StrokeShapeStyle } from '../../../web/strokes/stroke-point';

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

function blobTriangles(out: Float64Array, at: number, part: BlobPart): number {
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
 * Writes the triangles of one band at out[at]: two per segment, half-round caps
 * at both ends. Returns the index after the last value written.
 */
export function ribbonTriangles(out: Float64Array, at: number, pts: readonly Vec2[], hw: readonly number[]): number {
  const n = pts.length;
  if (n === 0) return at;
  if (n === 1) return fan(out, at, pts[0], Math.PI / 2, hw[0], 2 * capSegments, 2 * Math.PI);
  const t = strokeTangents(pts);
  let lx = pts[0][0] - t[0][1] * hw[0];
  let ly = pts[0][1] + t[0][0] * hw[0];
  let rx = pts[0][0] + t[0][1] * hw[0];
  let ry = pts[0][1] - t[0][0] * hw[0];
  for (let k = 0; k + 1 < n; k++) {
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
  at = fan(out, at, pts[n - 1], perpAngle(t[n - 1][0], t[n - 1][1]), hw[n - 1], capSegments, Math.PI);
  return fan(out, at, pts[0], perpAngle(-t[0][0], -t[0][1]), hw[0], capSegments, Math.PI);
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
  const uv = new Float64Array(2 * vertices);
  const press = new Float64Array(vertices);
  const across = new Float64Array(vertices);
  const along = new Float64Array(vertices);
  const streams: StrokeVertexStreams = { uv, press, across, along };
  if (n === 0) return streams;
  const hw = strokeHalfWidths(points, style);
  const dist = cumulativeLengths(points);
  const pressures = points.map(pressureOf);
  let v = 0;
  const vertex = (x: number, y: number, k: number, edge: number): void => {
    uv[2 * v] = x;
    uv[2 * v + 1] = y;
    press[v] = pressures[k];
    across[v] = edge;
    along[v] = dist[k];
    v++;
  };
  const capFan = (k: number, a: number, count: number, span: number): void => {
    const cx = points[k][0];
    const cy = points[k][1];
    const r = hw[k];
    for (let j = 0; j < count; j++) {
      const a0 = a - (j / count) * span;
      const a1 = a - ((j + 1) / count) * span;
      vertex(cx, cy, k, 0);
      vertex(cx + Math.cos(a0) * r, cy + Math.sin(a0) * r, k, 1);
      vertex(cx + Math.cos(a1) * r, cy + Math.sin(a1) * r, k, 1);
    }
  };
  if (n === 1) {
    capFan(0, Math.PI / 2, 2 * capSegments, 2 * Math.PI);
    return streams;
  }
  const t = strokeTangents(points);
  for (let k = 0; k + 1 < n; k++) {
    const c0x = points[k][0];
    const c0y = points[k][1];
    const c1x = points[k + 1][0];
    const c1y = points[k + 1][1];
    // the left side (side 1), then the right side (side −1)
    for (let side = 1; side >= -1; side -= 2) {
      const s0x = c0x - side * t[k][1] * hw[k];
      const s0y = c0y + side * t[k][0] * hw[k];
      const s1x = c1x - side * t[k + 1][1] * hw[k + 1];
      const s1y = c1y + side * t[k + 1][0] * hw[k + 1];
      vertex(s0x, s0y, k, 1);
      vertex(c0x, c0y, k, 0);
      vertex(s1x, s1y, k + 1, 1);
      vertex(c0x, c0y, k, 0);
      vertex(c1x, c1y, k + 1, 0);
      vertex(s1x, s1y, k + 1, 1);
    }
  }
  capFan(n - 1, perpAngle(t[n - 1][0], t[n - 1][1]), capSegments, Math.PI);
  capFan(0, perpAngle(-t[0][0], -t[0][1]), capSegments, Math.PI);
  return streams;
}
