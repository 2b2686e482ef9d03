// The freeform surface: an editable, non-rational B-spline control net over the unit parameter
// square with clamped uniform knots, kept by freeform mesh bodies. Evaluation, editing and the
// trimmed tessellation are pure functions; every edit returns a new record.
import type { FreeformSurface, TriangleMesh } from '../document/body';
import { pointInPolygon } from '../geometry/polygon';
import type { Vec2, Vec3 } from '../geometry/vec';

export type { FreeformSurface } from '../document/body';

export const maxPoleCount = 64;

/** n + p + 1 knots: p + 1 zeros, the inner ones evenly spaced, p + 1 ones. */
export function clampedKnots(n: number, p: number): number[] {
  const knots: number[] = [];
  for (let i = 0; i < n + p + 1; i++) knots.push(i <= p ? 0 : i >= n ? 1 : (i - p) / (n - p));
  return knots;
}

/** Where each pole's influence peaks: the averages of p consecutive inner knots. */
export function grevilleAbscissae(n: number, p: number): number[] {
  const knots = clampedKnots(n, p);
  const out: number[] = [];
  for (let i = 0; i < n; i++) {
    let sum = 0;
    for (let k = 1; k <= p; k++) sum += knots[i + k];
    out.push(sum / p);
  }
  return out;
}

/** The n basis values at t (clamped to [0, 1]); zero outside the span's p + 1 entries. */
export function bsplineBasis(n: number, p: number, knots: readonly number[], t: number): number[] {
  const x = Math.min(1, Math.max(0, t));
  let span = n - 1;
  if (x < 1) {
    span = p;
    while (span < n - 1 && x >= knots[span + 1]) span++;
  }
  const values = new Array<number>(p + 1).fill(0);
  const left = new Array<number>(p + 1).fill(0);
  const right = new Array<number>(p + 1).fill(0);
  values[0] = 1;
  for (let j = 1; j <= p; j++) {
    left[j] = x - knots[span + 1 - j];
    right[j] = knots[span + j] - x;
    let saved = 0;
    for (let r = 0; r < j; r++) {
      const denominator = right[r + 1] + left[j - r];
      const term = denominator === 0 ? 0 : values[r] / denominator;
      values[r] = saved + right[r + 1] * term;
      saved = left[j - r] * term;
    }
    values[j] = saved;
  }
  const out = new Array<number>(n).fill(0);
  for (let k = 0; k <= p; k++) out[span - p + k] = values[k];
  return out;
}

export function surfacePoint(surface: FreeformSurface, u: number, v: number): Vec3 {
  const { degree, nu, nv, poles } = surface;
  const bu = bsplineBasis(nu, degree, clampedKnots(nu, degree), u);
  const bv = bsplineBasis(nv, degree, clampedKnots(nv, degree), v);
  return pointFromBases(poles, nu, bu, bv);
}

function pointFromBases(poles: readonly number[], nu: number, bu: readonly number[], bv: readonly number[]): Vec3 {
  let x = 0;
  let y = 0;
  let z = 0;
  for (let j = 0; j < bv.length; j++) {
    if (bv[j] === 0) continue;
    for (let i = 0; i < nu; i++) {
      const w = bu[i] * bv[j];
      if (w === 0) continue;
      const at = (j * nu + i) * 3;
      x += w * poles[at];
      y += w * poles[at + 1];
      z += w * poles[at + 2];
    }
  }
  return [x, y, z];
}

export function surfacePole(surface: FreeformSurface, index: number): Vec3 {
  const at = index * 3;
  return [surface.poles[at], surface.poles[at + 1], surface.poles[at + 2]];
}

export interface SurfaceRect {
  readonly x0: number;
  readonly y0: number;
  readonly x1: number;
  readonly y1: number;
}

/**
 * A flat net over the rectangle at height z. Poles sit at the Greville abscissae, so (u, v)
 * maps linearly onto the rectangle and the trim polygon keeps the outline's shape.
 */
export function createFlatSurface(
  rect: SurfaceRect,
  z: number,
  nu: number,
  nv: number,
  trimPoints?: readonly Vec2[] | null,
  maxDegree = 3,
): FreeformSurface {
  const degree = Math.min(maxDegree, nu - 1, nv - 1);
  const gu = grevilleAbscissae(nu, degree);
  const gv = grevilleAbscissae(nv, degree);
  const poles: number[] = [];
  for (let j = 0; j < nv; j++) {
    for (let i = 0; i < nu; i++) poles.push(rect.x0 + gu[i] * (rect.x1 - rect.x0), rect.y0 + gv[j] * (rect.y1 - rect.y0), z);
  }
  const trim = trimPoints
    ? trimPoints.map((p): Vec2 => [(p[0] - rect.x0) / (rect.x1 - rect.x0), (p[1] - rect.y0) / (rect.y1 - rect.y0)])
    : null;
  return { degree, nu, nv, poles, trim };
}

/**
 * Lifts the listed poles by dz and, within `radius` grid steps, their neighbours by a cosine
 * falloff; a pole reached from several listed poles takes the largest weight.
 */
export function raisePoles(surface: FreeformSurface, poleIndices: readonly number[], dz: number, radius = 0): FreeformSurface {
  const { nu, nv } = surface;
  const r = Math.max(0, radius);
  const weights = new Array<number>(nu * nv).fill(0);
  for (const index of poleIndices) {
    const i = index % nu;
    const j = Math.floor(index / nu);
    for (let b = Math.max(0, Math.ceil(j - r)); b <= Math.min(nv - 1, Math.floor(j + r)); b++) {
      for (let a = Math.max(0, Math.ceil(i - r)); a <= Math.min(nu - 1, Math.floor(i + r)); a++) {
        const d = Math.hypot(a - i, b - j);
        const w = d === 0 ? 1 : r > 0 && d <= r + 0.5 ? 0.5 * (1 + Math.cos((Math.PI * d) / (r + 1))) : 0;
        const k = b * nu + a;
        if (w > weights[k]) weights[k] = w;
      }
    }
  }
  const poles = surface.poles.slice();
  for (let k = 0; k < weights.length; k++) if (weights[k] > 0) poles[k * 3 + 2] += dz * weights[k];
  return { ...surface, poles };
}

export function setPoleHeights(surface: FreeformSurface, poleIndices: readonly number[], z: number): FreeformSurface {
  const poles = surface.poles.slice();
  for (const index of poleIndices) poles[index * 3 + 2] = z;
  return { ...surface, poles };
}

/** Triangulates a simple polygon; returns corner indices into it, three per triangle. */
export type PolygonTriangulator = (polygon: readonly Vec2[]) => readonly number[];

function clipAgainst(polygon: readonly Vec2[], inside: (p: Vec2) => boolean, cross: (a: Vec2, b: Vec2) => Vec2): Vec2[] {
  const out: Vec2[] = [];
  for (let k = 0; k < polygon.length; k++) {
    const current = polygon[k];
    const previous = polygon[(k + polygon.length - 1) % polygon.length];
    const inCurrent = inside(current);
    if (inCurrent) {
      if (!inside(previous)) out.push(cross(previous, current));
      out.push(current);
    } else if (inside(previous)) {
      out.push(cross(previous, current));
    }
  }
  return out;
}

/** Sutherland–Hodgman against u ≥ ua, u ≤ ub, v ≥ va, v ≤ vb, in this order. */
function clipToCell(polygon: readonly Vec2[], ua: number, ub: number, va: number, vb: number): Vec2[] {
  const atU = (c: number) => (a: Vec2, b: Vec2): Vec2 => [c, a[1] + ((b[1] - a[1]) * (c - a[0])) / (b[0] - a[0])];
  const atV = (c: number) => (a: Vec2, b: Vec2): Vec2 => [a[0] + ((b[0] - a[0]) * (c - a[1])) / (b[1] - a[1]), c];
  let out = clipAgainst(polygon, (p) => p[0] >= ua, atU(ua));
  out = clipAgainst(out, (p) => p[0] <= ub, atU(ub));
  out = clipAgainst(out, (p) => p[1] >= va, atV(va));
  return clipAgainst(out, (p) => p[1] <= vb, atV(vb));
}

/**
 * A triangle mesh of the surface on a grid of `resolution` cells per direction (at least 2),
 * cut to the trim polygon: inner cells give two triangles, cells on the trim border the
 * triangulated piece of the polygon inside them. Each parameter point is evaluated once.
 */
export function tessellateSurface(surface: FreeformSurface, resolution: number, triangulate: PolygonTriangulator): TriangleMesh {
  const l = Math.max(2, Math.round(resolution));
  const { degree, nu, nv, poles, trim } = surface;
  const knotsU = clampedKnots(nu, degree);
  const knotsV = clampedKnots(nv, degree);
  const positions: number[] = [];
  const indices: number[] = [];
  const cache = new Map<string, number>();
  const vertex = (u: number, v: number): number => {
    const key = `${u.toFixed(7)},${v.toFixed(7)}`;
    let index = cache.get(key);
    if (index === undefined) {
      index = positions.length / 3;
      positions.push(...pointFromBases(poles, nu, bsplineBasis(nu, degree, knotsU, u), bsplineBasis(nv, degree, knotsV, v)));
      cache.set(key, index);
    }
    return index;
  };

  const inside: boolean[] = [];
  for (let j = 0; j <= l; j++) for (let i = 0; i <= l; i++) inside.push(!trim || pointInPolygon([i / l, j / l], trim));
  const isInside = (i: number, j: number) => inside[j * (l + 1) + i];

  const boundary = new Set<number>();
  if (trim) {
    for (let k = 0; k < trim.length; k++) {
      const p = trim[k];
      const q = trim[(k + 1) % trim.length];
      const steps = Math.max(1, Math.ceil(Math.hypot(q[0] - p[0], q[1] - p[1]) * l * 3));
      for (let s = 0; s <= steps; s++) {
        const u = p[0] + ((q[0] - p[0]) * s) / steps;
        const v = p[1] + ((q[1] - p[1]) * s) / steps;
        const ci = Math.min(l - 1, Math.max(0, Math.floor(u * l)));
        const cj = Math.min(l - 1, Math.max(0, Math.floor(v * l)));
        boundary.add(cj * l + ci);
      }
    }
  }

  for (let j = 0; j < l; j++) {
    for (let i = 0; i < l; i++) {
      const ua = i / l;
      const ub = (i + 1) / l;
      const va = j / l;
      const vb = (j + 1) / l;
      const corners = [isInside(i, j), isInside(i + 1, j), isInside(i + 1, j + 1), isInside(i, j + 1)];
      const onBoundary = boundary.has(j * l + i);
      if (!onBoundary && corners.every(Boolean)) {
        indices.push(vertex(ua, va), vertex(ub, va), vertex(ub, vb), vertex(ua, va), vertex(ub, vb), vertex(ua, vb));
        continue;
      }
      if (!onBoundary && !corners.some(Boolean)) continue;
      if (!trim) continue;
      const piece = clipToCell(trim, ua, ub, va, vb);
      if (piece.length < 3) continue;
      for (const corner of triangulate(piece)) indices.push(vertex(piece[corner][0], piece[corner][1]));
    }
  }
  return { positions: new Float32Array(positions), indices: new Uint32Array(indices) };
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** The stored record normalised, or null when it is not a valid surface. */
export function readFreeformSurface(value: unknown): FreeformSurface | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const { nu, nv, degree, poles, trim } = record;
  if (!Number.isInteger(nu) || !Number.isInteger(nv) || !Number.isInteger(degree)) return null;
  const u = nu as number;
  const v = nv as number;
  const p = degree as number;
  if (u < 2 || u > maxPoleCount || v < 2 || v > maxPoleCount || p < 1 || p >= Math.min(u, v)) return null;
  if (!Array.isArray(poles) || poles.length !== u * v * 3 || !poles.every(isFiniteNumber)) return null;
  let points: Vec2[] | null = null;
  if (Array.isArray(trim)) {
    points = trim
      .filter((t): t is unknown[] => Array.isArray(t) && isFiniteNumber(t[0]) && isFiniteNumber(t[1]))
      .map((t): Vec2 => [t[0] as number, t[1] as number]);
    if (points.length < 3) points = null;
  }
  return { degree: p, nu: u, nv: v, poles: (poles as number[]).slice(), trim: points };
}
