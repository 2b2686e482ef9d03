// A stroke prepared for texture parts: lookup of centre points, normals and
// half widths at any arc length, and sub-bands between two arc lengths.

import { hypot2, type Vec2 } from '../geometry/vec';
import { strokeHalfWidths, strokeTangents } from './half-widths';
import type { RibbonPart } from './stroke-part';
import { cumulativeLengths, type PlanarPoint, type StrokeShapeStyle } from './stroke-point';

export interface StrokeRibbon {
  /** The points without pressure. */
  readonly p: readonly Vec2[];
  /** Half width at each point (mm). */
  readonly hw: readonly number[];
  /** Unit normals (tangents turned a quarter left). */
  readonly nrm: readonly Vec2[];
  /** Arc length at each point, from 0. */
  readonly along: readonly number[];
  /** Total length. */
  readonly L: number;
}

export interface RibbonSample {
  readonly p: Vec2;
  readonly hw: number;
}

/** Offset in half widths as a function of arc length. */
export type Wobble = (d: number) => number;

export function strokeRibbon(points: readonly PlanarPoint[], style: StrokeShapeStyle): StrokeRibbon {
  const p: Vec2[] = points.map((q) => [q[0], q[1]] as Vec2);
  const nrm: Vec2[] = strokeTangents(points).map((t) => [-t[1], t[0]] as Vec2);
  const along = cumulativeLengths(points);
  return { p, hw: strokeHalfWidths(points, style), nrm, along, L: along.length > 0 ? along[along.length - 1] : 0 };
}

/** Index k (0 … n − 2) of the last point with along[k] ≤ d. */
export function ribbonSegment(r: StrokeRibbon, d: number): number {
  const along = r.along;
  let lo = 0;
  let hi = Math.max(0, along.length - 2);
  if (d < along[0]) return 0;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (along[mid] <= d) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/**
 * The point at arc length d moved sideways by offset half widths (±1 is the
 * edge of the stroke), with the half width there.
 */
export function ribbonAt(r: StrokeRibbon, d: number, offset: number): RibbonSample {
  const n = r.p.length;
  const k = ribbonSegment(r, d);
  const k2 = Math.min(k + 1, n - 1);
  const span = r.along[k2] - r.along[k];
  const phi = span > 0 ? (d - r.along[k]) / span : 0;
  const h = r.hw[k] * (1 - phi) + r.hw[k2] * phi;
  let nx = r.nrm[k][0] * (1 - phi) + r.nrm[k2][0] * phi;
  let ny = r.nrm[k][1] * (1 - phi) + r.nrm[k2][1] * phi;
  const len = hypot2(nx, ny);
  if (len < 1e-15) {
    nx = r.nrm[k][0];
    ny = r.nrm[k][1];
  } else {
    nx /= len;
    ny /= len;
  }
  const a = r.p[k];
  const b = r.p[k2];
  const s = offset * h;
  return { p: [a[0] + (b[0] - a[0]) * phi + nx * s, a[1] + (b[1] - a[1]) * phi + ny * s], hw: h };
}

/**
 * A band from arc length d0 to d1 through every stroke point strictly between
 * them. widthScale scales the half width; wobble moves the band sideways along
 * its length; fade > 0 thins the band over its last fade millimetres.
 */
export function ribbonSub(
  r: StrokeRibbon,
  d0: number,
  d1: number,
  offset = 0,
  widthScale = 1,
  wobble?: Wobble,
  fade = 0,
): RibbonPart {
  const pts: Vec2[] = [];
  const hw: number[] = [];
  const station = (d: number): void => {
    const q = ribbonAt(r, d, offset + (wobble ? wobble(d) : 0));
    const g = fade > 0 ? Math.min(1, Math.max(0.05, (d1 - d) / fade)) : 1;
    pts.push(q.p);
    hw.push(q.hw * widthScale * g);
  };
  station(d0);
  const along = r.along;
  for (let i = ribbonSegment(r, d0); i < along.length; i++) {
    const d = along[i];
    if (d >= d1 - 1e-9) break;
    if (d > d0 + 1e-9) station(d);
  }
  station(d1);
  return { kind: 'ribbon', pts, hw };
}
