// Triangle meshes of strokes for the viewport: flat 2D triangle lists in the
// stroke's plane, and the vertex streams of the pencil shading.

import type { Vec2 } from '../geometry/vec';
import { strokeHalfWidths, strokeTangents } from './half-widths';
import { capSegments } from './stroke-outlines';
import { strokeParts } from './stroke-parts';
import type { StrokePart } from './stroke-part';
import { cumulativeLengths, pressureOf, type PlanarPoint, type StrokeShapeStyle } from './stroke-point';

/** Flat x, y, x, y, … with three vertices per triangle; later parts lie over earlier ones. */
export function strokeTriangles(points: readonly PlanarPoint[], style: StrokeShapeStyle): number[] {
  const out: number[] = [];
  for (const part of strokeParts(points, style)) partTriangles(out, part);
  return out;
}

function partTriangles(out: number[], part: StrokePart): void {
  if (part.kind === 'blob') {
    const { c, ring } = part;
    for (let k = 0; k < ring.length; k++) {
      const b = ring[(k + 1) % ring.length];
      out.push(c[0], c[1], ring[k][0], ring[k][1], b[0], b[1]);
    }
    return;
  }
  ribbonTriangles(out, part.pts, part.hw);
}

/** Appends the triangles of one band: two per segment, half-round caps at both ends. */
export function ribbonTriangles(out: number[], pts: readonly Vec2[], hw: readonly number[]): void {
  const n = pts.length;
  if (n === 0) return;
  if (n === 1) {
    fan(out, pts[0], Math.PI / 2, hw[0], 2 * capSegments, 2 * Math.PI);
    return;
  }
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
    out.push(lx, ly, rx, ry, nlx, nly, rx, ry, nrx, nry, nlx, nly);
    lx = nlx;
    ly = nly;
    rx = nrx;
    ry = nry;
  }
  fan(out, pts[n - 1], perpAngle(t[n - 1][0], t[n - 1][1]), hw[n - 1], capSegments, Math.PI);
  fan(out, pts[0], perpAngle(-t[0][0], -t[0][1]), hw[0], capSegments, Math.PI);
}

/** Angle of the direction turned a quarter left. */
function perpAngle(dx: number, dy: number): number {
  return Math.atan2(dx, -dy);
}

/** count fan triangles (centre, rim at a − k·step, rim at a − (k + 1)·step) over span. */
function fan(out: number[], c: Vec2, a: number, radius: number, count: number, span: number): void {
  for (let k = 0; k < count; k++) {
    const a0 = a - (k / count) * span;
    const a1 = a - ((k + 1) / count) * span;
    out.push(
      c[0],
      c[1],
      c[0] + Math.cos(a0) * radius,
      c[1] + Math.sin(a0) * radius,
      c[0] + Math.cos(a1) * radius,
      c[1] + Math.sin(a1) * radius,
    );
  }
}

/** Per-vertex data of the pencil shading, three vertices per triangle. */
export interface StrokeVertexStreams {
  /** x, y of the vertex in the plane (also its position). */
  readonly uv: number[];
  /** Pressure of the vertex's stroke point, 0…1. */
  readonly press: number[];
  /** 0 on the centre line, 1 on the edge. */
  readonly across: number[];
  /** Arc length of the vertex's stroke point. */
  readonly along: number[];
}

/** The pencil mesh: one band over all points (no texture parts), with shading streams. */
export function strokeVertexStreams(points: readonly PlanarPoint[], style: StrokeShapeStyle): StrokeVertexStreams {
  const streams: StrokeVertexStreams = { uv: [], press: [], across: [], along: [] };
  const n = points.length;
  if (n === 0) return streams;
  const hw = strokeHalfWidths(points, style);
  const dist = cumulativeLengths(points);
  const press = points.map(pressureOf);
  const vertex = (x: number, y: number, k: number, across: number): void => {
    streams.uv.push(x, y);
    streams.press.push(press[k]);
    streams.across.push(across);
    streams.along.push(dist[k]);
  };
  const capFan = (k: number, a: number, count: number, span: number): void => {
    const [cx, cy] = points[k];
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
    const c0 = points[k];
    const c1 = points[k + 1];
    for (const side of [1, -1]) {
      const s0x = c0[0] - side * t[k][1] * hw[k];
      const s0y = c0[1] + side * t[k][0] * hw[k];
      const s1x = c1[0] - side * t[k + 1][1] * hw[k + 1];
      const s1y = c1[1] + side * t[k + 1][0] * hw[k + 1];
      vertex(s0x, s0y, k, 1);
      vertex(c0[0], c0[1], k, 0);
      vertex(s1x, s1y, k + 1, 1);
      vertex(c0[0], c0[1], k, 0);
      vertex(c1[0], c1[1], k + 1, 0);
      vertex(s1x, s1y, k + 1, 1);
    }
  }
  capFan(n - 1, perpAngle(t[n - 1][0], t[n - 1][1]), capSegments, Math.PI);
  capFan(0, perpAngle(-t[0][0], -t[0][1]), capSegments, Math.PI);
  return streams;
}
