// Intersections as they were before piece boxes and kept tessellations: the baseline of the benchmarks.
// Where two curves of one plane meet. Lines and circular arcs meet exactly;
// every pair with an ellipse or a NURBS is found on tessellations and refined
// by Newton steps on the curves themselves.
import type { Arc2D, Curve2D, Line2D, PolyCurveSegment } from '../../web/geometry/curve';
import { curveDerivativeAt, curveDomain, curvePointAt } from './curve-eval';
import { curveSegments } from '../../web/geometry/pieces';
import { tessellateCurve } from '../../web/geometry/tessellate';
import type { Vec2 } from '../../web/geometry/vec';
import { normalizeAngle, vecDist } from '../../web/geometry/vec';

/** Parameters on both curves (in their domains) and the meeting point, evaluated on the first. */
export interface CurveIntersection {
  t1: number;
  t2: number;
  point: Vec2;
}

/** A piece of a curve with the parameter range it covers on the whole curve. */
export interface CurvePiece {
  curve: PolyCurveSegment;
  range: [number, number];
}

/** Polylines and polycurves piece by piece; every other curve as one piece (a circle as its full arc). */
export function curvePieces(c: Curve2D): CurvePiece[] {
  if (c.type === 'polyline' || c.type === 'polycurve') {
    return curveSegments(c).map((curve, i) => ({ curve, range: [i, i + 1] }));
  }
  const [piece] = curveSegments(c);
  return [{ curve: piece, range: curveDomain(c) }];
}

/** Every meeting point of two curves, the first found kept where two lie within 1e-6 mm, sorted by t1. */
export function intersectCurves(c1: Curve2D, c2: Curve2D): CurveIntersection[] {
  const hits: CurveIntersection[] = [];
  for (const p1 of curvePieces(c1)) {
    for (const p2 of curvePieces(c2)) {
      for (const [s, t] of intersectSegments(p1.curve, p2.curve)) {
        const point = curvePointAt(p1.curve, s);
        if (hits.some((h) => vecDist(h.point, point) < 1e-6)) continue;
        hits.push({ t1: toWhole(p1, s), t2: toWhole(p2, t), point });
      }
    }
  }
  return hits.sort((a, b) => a.t1 - b.t1);
}

function toWhole(piece: CurvePiece, s: number): number {
  const [a, b] = curveDomain(piece.curve);
  const [r0, r1] = piece.range;
  return b === a ? r0 : r0 + ((s - a) / (b - a)) * (r1 - r0);
}

/** Local parameter pairs where two pieces meet. */
export function intersectSegments(a: PolyCurveSegment, b: PolyCurveSegment): [number, number][] {
  if (a.type === 'line' && b.type === 'line') {
    const hit = intersectLines(a, b);
    return hit ? [hit] : [];
  }
  if (a.type === 'line' && b.type === 'arc') return intersectLineArc(a, b);
  if (a.type === 'arc' && b.type === 'line') return intersectLineArc(b, a).map(([s, t]) => [t, s]);
  if (a.type === 'arc' && b.type === 'arc') return intersectArcs(a, b);
  return intersectSampled(a, b);
}

/**
 * Two lines: [t on l1, u on l2], or null when parallel (overlapping lines
 * included). Bounded, both must lie in [0, 1] within 1e-9 and are clamped.
 */
export function intersectLines(l1: Line2D, l2: Line2D, unbounded = false): [number, number] | null {
  const r: Vec2 = [l1.b[0] - l1.a[0], l1.b[1] - l1.a[1]];
  const s: Vec2 = [l2.b[0] - l2.a[0], l2.b[1] - l2.a[1]];
  const den = r[0] * s[1] - r[1] * s[0];
  if (Math.abs(den) < 1e-12 * Math.hypot(r[0], r[1]) * Math.hypot(s[0], s[1]) || den === 0) return null;
  const q: Vec2 = [l2.a[0] - l1.a[0], l2.a[1] - l1.a[1]];
  const t = (q[0] * s[1] - q[1] * s[0]) / den;
  const u = (q[0] * r[1] - q[1] * r[0]) / den;
  if (unbounded) return [t, u];
  if (t < -1e-9 || t > 1 + 1e-9 || u < -1e-9 || u > 1 + 1e-9) return null;
  return [clamp01(t), clamp01(u)];
}

function clamp01(x: number): number {
  return Math.min(1, Math.max(0, x));
}

/**
 * The parameter of an angle on an arc. Bounded: null when the angle is not on
 * the arc; a point just before the start (within 1e-9) counts as the start.
 */
export function arcParamAt(arc: Arc2D, angle: number, unbounded = false): number | null {
  const sigma = arc.sweep < 0 ? -1 : 1;
  const alpha = normalizeAngle((angle - arc.start) * sigma);
  const span = Math.abs(arc.sweep);
  if (span === 0) {
    if (unbounded) return 0;
    return alpha <= 1e-9 || alpha >= 2 * Math.PI - 1e-9 ? 0 : null;
  }
  if (unbounded) return alpha / span;
  if (alpha <= span + 1e-9) return Math.min(1, alpha / span);
  if (alpha >= 2 * Math.PI - 1e-9) return 0;
  return null;
}

/** A line and an arc: [line parameter, arc parameter] pairs; a tangent gives one pair. */
export function intersectLineArc(line: Line2D, arc: Arc2D, unbounded = false, arcUnbounded = false): [number, number][] {
  const d: Vec2 = [line.b[0] - line.a[0], line.b[1] - line.a[1]];
  const f: Vec2 = [line.a[0] - arc.center[0], line.a[1] - arc.center[1]];
  const A = d[0] * d[0] + d[1] * d[1];
  if (A === 0) return [];
  const B = 2 * (f[0] * d[0] + f[1] * d[1]);
  const C = f[0] * f[0] + f[1] * f[1] - arc.radius * arc.radius;
  let disc = B * B - 4 * A * C;
  if (disc < 0) {
    if (disc > -1e-9 * B * B) disc = 0;
    else return [];
  }
  const roots = disc === 0 ? [-B / (2 * A)] : [(-B - Math.sqrt(disc)) / (2 * A), (-B + Math.sqrt(disc)) / (2 * A)];
  const hits: [number, number][] = [];
  for (const root of roots) {
    if (!unbounded && (root < -1e-9 || root > 1 + 1e-9)) continue;
    const p: Vec2 = [line.a[0] + d[0] * root, line.a[1] + d[1] * root];
    const u = arcParamAt(arc, Math.atan2(p[1] - arc.center[1], p[0] - arc.center[0]), arcUnbounded);
    if (u !== null) hits.push([unbounded ? root : clamp01(root), u]);
  }
  return hits;
}

/**
 * Meeting points of two full circles: none for concentric, separate or nested
 * circles, one where they touch, else two.
 */
export function circleIntersections(c1: Vec2, r1: number, c2: Vec2, r2: number): Vec2[] {
  const d = vecDist(c1, c2);
  if (d < 1e-12 || d > r1 + r2 + 1e-9 || d < Math.abs(r1 - r2) - 1e-9) return [];
  const a = (d * d + r1 * r1 - r2 * r2) / (2 * d);
  const h2 = r1 * r1 - a * a;
  const h = h2 > 0 ? Math.sqrt(h2) : 0;
  const e: Vec2 = [(c2[0] - c1[0]) / d, (c2[1] - c1[1]) / d];
  const base: Vec2 = [c1[0] + e[0] * a, c1[1] + e[1] * a];
  if (h < 1e-12) return [base];
  return [
    [base[0] - e[1] * h, base[1] + e[0] * h],
    [base[0] + e[1] * h, base[1] - e[0] * h],
  ];
}

/** Two arcs: parameter pairs of the circle meeting points that lie on both arcs. */
export function intersectArcs(a1: Arc2D, a2: Arc2D): [number, number][] {
  const hits: [number, number][] = [];
  for (const p of circleIntersections(a1.center, a1.radius, a2.center, a2.radius)) {
    const s = arcParamAt(a1, Math.atan2(p[1] - a1.center[1], p[0] - a1.center[0]));
    const t = arcParamAt(a2, Math.atan2(p[1] - a2.center[1], p[0] - a2.center[0]));
    if (s !== null && t !== null) hits.push([s, t]);
  }
  return hits;
}

/** Chord tolerance of the tessellations that seed sampled intersections (mm). */
const sampleTolerance = 0.05;

/**
 * Pairs with an ellipse or a NURBS: chord crossings of the two tessellations
 * (boxes enlarged by 0.1 mm) seed Newton refinement on the curves.
 */
export function intersectSampled(c1: PolyCurveSegment, c2: PolyCurveSegment): [number, number][] {
  const t1 = tessellateCurve(c1, sampleTolerance);
  const t2 = tessellateCurve(c2, sampleTolerance);
  const boxes2 = chordBoxes(t2.pts, 0);
  const hits: [number, number][] = [];
  for (let i = 0; i + 1 < t1.pts.length; i++) {
    const a0 = t1.pts[i];
    const a1 = t1.pts[i + 1];
    const minX = Math.min(a0[0], a1[0]) - 0.1;
    const maxX = Math.max(a0[0], a1[0]) + 0.1;
    const minY = Math.min(a0[1], a1[1]) - 0.1;
    const maxY = Math.max(a0[1], a1[1]) + 0.1;
    for (let j = 0; j + 1 < t2.pts.length; j++) {
      const k = 4 * j;
      if (boxes2[k] > maxX || boxes2[k + 2] < minX || boxes2[k + 1] > maxY || boxes2[k + 3] < minY) continue;
      const hit = intersectLines({ type: 'line', a: a0, b: a1 }, { type: 'line', a: t2.pts[j], b: t2.pts[j + 1] }, true);
      if (!hit) continue;
      const [f, g] = hit;
      if (f < -0.5 || f > 1.5 || g < -0.5 || g > 1.5) continue;
      const s0 = t1.ts[i] + f * (t1.ts[i + 1] - t1.ts[i]);
      const u0 = t2.ts[j] + g * (t2.ts[j + 1] - t2.ts[j]);
      const refined = refineIntersection(c1, c2, s0, u0);
      if (!refined) continue;
      if (hits.some((h) => Math.abs(h[0] - refined[0]) < 1e-7 && Math.abs(h[1] - refined[1]) < 1e-7)) continue;
      hits.push(refined);
    }
  }
  return hits;
}

/** minX, minY, maxX, maxY per chord, enlarged by pad. */
function chordBoxes(pts: Vec2[], pad: number): Float64Array {
  const out = new Float64Array(Math.max(0, pts.length - 1) * 4);
  for (let j = 0; j + 1 < pts.length; j++) {
    out[4 * j] = Math.min(pts[j][0], pts[j + 1][0]) - pad;
    out[4 * j + 1] = Math.min(pts[j][1], pts[j + 1][1]) - pad;
    out[4 * j + 2] = Math.max(pts[j][0], pts[j + 1][0]) + pad;
    out[4 * j + 3] = Math.max(pts[j][1], pts[j + 1][1]) + pad;
  }
  return out;
}

function clampTo(x: number, [lo, hi]: [number, number]): number {
  return Math.min(hi, Math.max(lo, x));
}

/** Newton steps on P1(s) = P2(t) from a seed; [s, t] when they meet within 1e-6 mm, else null. */
export function refineIntersection(c1: Curve2D, c2: Curve2D, s: number, t: number): [number, number] | null {
  const dom1 = curveDomain(c1);
  const dom2 = curveDomain(c2);
  s = clampTo(s, dom1);
  t = clampTo(t, dom2);
  for (let step = 0; step < 30; step++) {
    const p = curvePointAt(c1, s);
    const q = curvePointAt(c2, t);
    const d: Vec2 = [p[0] - q[0], p[1] - q[1]];
    if (Math.hypot(d[0], d[1]) < 1e-9) break;
    const D1 = curveDerivativeAt(c1, s);
    const D2 = curveDerivativeAt(c2, t);
    // Solve D1·Δs − D2·Δt = −d by Cramer's rule.
    const det = D1[0] * -D2[1] - D1[1] * -D2[0];
    if (Math.abs(det) < 1e-18) return null;
    const ds = (-d[0] * -D2[1] - -d[1] * -D2[0]) / det;
    const dt = (D1[0] * -d[1] - D1[1] * -d[0]) / det;
    s = clampTo(s + ds, dom1);
    t = clampTo(t + dt, dom2);
  }
  return vecDist(curvePointAt(c1, s), curvePointAt(c2, t)) <= 1e-6 ? [s, t] : null;
}
