// The point of a curve nearest to a given point.
import type { ClosestPoint, Curve2D } from './curve';
import type { Tessellation } from './curve';
import { curveDomain, curvePointAt, curvePointInto } from './curve';
import { pieceTessellation } from './intersect';
import { keptTessellation } from './tessellate';
import type { Vec2 } from './vec';
import { hypot2, vecDist } from './vec';

/** Chord tolerance of the sampling that brackets the search on free-form kinds (mm). */
const searchTolerance = 0.05;
const goldenRatio = 0.6180339887;
const goldenIterations = 60;

function result(c: Curve2D, p: Vec2, t: number): ClosestPoint {
  const point = curvePointAt(c, t);
  return { t, point, dist: vecDist(p, point) };
}

/** Parameter of p projected on the chord a–b, clamped to [0, 1]; 0 on a degenerate chord. */
function chordParameter(a: Vec2, b: Vec2, p: Vec2): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  if (len2 === 0) return 0;
  return Math.min(1, Math.max(0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2));
}

export function closestPointOnCurve(c: Curve2D, p: Vec2): ClosestPoint {
  switch (c.type) {
    case 'line':
      return result(c, p, chordParameter(c.a, c.b, p));
    case 'circle': {
      const theta = Math.atan2(p[1] - c.center[1], p[0] - c.center[0]);
      return result(c, p, (((theta / (2 * Math.PI)) % 1) + 1) % 1);
    }
    case 'arc': {
      const theta = Math.atan2(p[1] - c.center[1], p[0] - c.center[0]);
      const sigma = c.sweep < 0 ? -1 : 1;
      const full = 2 * Math.PI;
      let alpha = ((theta - c.start) * sigma) % full;
      if (alpha < 0) alpha += full;
      const span = Math.abs(c.sweep);
      if (alpha <= span) return result(c, p, span === 0 ? 0 : alpha / span);
      const dStart = vecDist(p, curvePointAt(c, 0));
      const dEnd = vecDist(p, curvePointAt(c, 1));
      return result(c, p, dEnd < dStart ? 1 : 0);
    }
    case 'polycurve':
      return isChained(c) ? closestBySampling(c, p) : closestOnEachPiece(c, p);
    default:
      return closestBySampling(c, p);
  }
}

/** Whether each piece of a polycurve starts where the one before ends (as drawn polycurves do). */
const chained = new WeakMap<Curve2D, boolean>();

function isChained(c: Extract<Curve2D, { type: 'polycurve' }>): boolean {
  let known = chained.get(c);
  if (known === undefined) {
    known = true;
    for (let i = 1; known && i < c.segments.length; i++) {
      const [, e0] = curveDomain(c.segments[i - 1]);
      const [s1] = curveDomain(c.segments[i]);
      const end = curvePointAt(c.segments[i - 1], e0);
      // Relative: pieces computed from the same end point far from the origin still meet.
      const near = 1e-9 * Math.max(1, Math.abs(end[0]), Math.abs(end[1]));
      known = vecDist(end, curvePointAt(c.segments[i], s1)) <= near;
    }
    chained.set(c, known);
  }
  return known;
}

/**
 * Piece by piece: across a gap the joined samples have a chord that is not on the curve and the
 * search around it leaves the pieces' own ends out, so a gapped polycurve is searched per piece.
 */
function closestOnEachPiece(c: Extract<Curve2D, { type: 'polycurve' }>, p: Vec2): ClosestPoint {
  let best: ClosestPoint | null = null;
  for (let i = 0; i < c.segments.length; i++) {
    const piece = c.segments[i];
    const near = closestPointOnCurve(piece, p);
    if (best && near.dist >= best.dist) continue;
    const [s0, s1] = curveDomain(piece);
    const span = s1 - s0;
    // Parameter i + 1 is where the next piece starts; the end of this one is reached from below.
    const f = span === 0 ? 0 : (near.t - s0) / span;
    best = i + 1 < c.segments.length && f >= 1 ? result(c, p, i + 1 - 1e-12) : { t: i + f, point: near.point, dist: near.dist };
  }
  return best ?? result(c, p, 0);
}

/**
 * Does now what the first search on the curve would do (sampling the kinds
 * that are searched on samples), so that the first pointer move near it costs
 * no more than the next.
 */
export function prepareClosest(c: Curve2D): void {
  if (c.type !== 'line' && c.type !== 'circle' && c.type !== 'arc') searchTessellation(c);
}

/** Polycurves' tessellations joined from their pieces' (see searchTessellation), kept while the curve lives. */
const joined = new WeakMap<Curve2D, Tessellation>();

/**
 * keptTessellation(c, searchTolerance), point for point: free-form curves
 * take the tessellations that intersections keep of their pieces (see
 * pieceTessellation), a polycurve's joined from its pieces just as
 * keptTessellation joins them, so that a curve is sampled once for both.
 */
function searchTessellation(c: Curve2D): Tessellation {
  if (c.type === 'nurbs' || c.type === 'ellipse') return pieceTessellation(c, 0, searchTolerance);
  if (c.type !== 'polycurve') return keptTessellation(c, searchTolerance);
  let t = joined.get(c);
  if (!t) {
    const pts: Vec2[] = [];
    const ts: number[] = [];
    for (let i = 0; i < c.segments.length; i++) {
      const part = pieceTessellation(c, i, searchTolerance);
      const [s0, s1] = curveDomain(c.segments[i]);
      const span = s1 - s0;
      for (let j = i === 0 ? 0 : 1; j < part.pts.length; j++) {
        pts.push(part.pts[j]);
        ts.push(i + (span === 0 ? 0 : (part.ts[j] - s0) / span));
      }
    }
    t = { pts, ts };
    joined.set(c, t);
  }
  return t;
}

/** The square of pointSegmentDistance (polygon.ts) per chord, as its own terms give it. */
let chordSquares = new Float64Array(256);

/** pointSegmentDistance (polygon.ts) to the last bit, without the garbage of Math.hypot. */
function segmentDistance(p: Vec2, a: Vec2, b: Vec2): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  const t = len2 > 0 ? Math.min(1, Math.max(0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2)) : 0;
  return hypot2(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

/** Where the golden-section search evaluates the curve. */
const searchPoint: Vec2 = [0, 0];

/** vecDist(p, curvePointAt(c, t)) without making the point. */
function distanceAt(c: Curve2D, p: Vec2, t: number): number {
  const q = curvePointInto(c, t, searchPoint);
  return vecDist(p, q);
}

function closestBySampling(c: Curve2D, p: Vec2): ClosestPoint {
  const { pts, ts } = searchTessellation(c);
  let r = 0;
  let best = Infinity;
  // The nearest chord by squared distances first, and its distance only for chords that come within a
  // relative 1e-9 of it: the distance is within an ulp of the true length and the squares within a few,
  // so no other chord can be the first nearest.
  // Spelt out in the loop: a call per chord that hands back a number may make a number object.
  if (pts.length > chordSquares.length) chordSquares = new Float64Array(2 * pts.length);
  const squares = chordSquares;
  const px = p[0];
  const py = p[1];
  let least = Infinity;
  for (let i = 0; i + 1 < pts.length; i++) {
    const a = pts[i];
    const b = pts[i + 1];
    const dx = b[0] - a[0];
    const dy = b[1] - a[1];
    const len2 = dx * dx + dy * dy;
    const t = len2 > 0 ? Math.min(1, Math.max(0, ((px - a[0]) * dx + (py - a[1]) * dy) / len2)) : 0;
    const ex = px - (a[0] + t * dx);
    const ey = py - (a[1] + t * dy);
    const d2 = ex * ex + ey * ey;
    squares[i] = d2;
    least = Math.min(least, d2);
  }
  const limit = least * (1 + 1e-9);
  const decides = limit > 1e-280;
  for (let i = 0; i + 1 < pts.length; i++) {
    if (decides && squares[i] > limit) continue;
    const d = segmentDistance(p, pts[i], pts[i + 1]);
    if (d < best) {
      best = d;
      r = i;
    }
  }
  if (pts.length < 2) return result(c, p, ts[0] ?? 0);
  if (c.type === 'polyline') {
    const f = chordParameter(pts[r], pts[r + 1], p);
    return result(c, p, ts[r] + f * (ts[r + 1] - ts[r]));
  }
  const last = ts.length - 1;
  let lo = ts[Math.max(0, r - 1)];
  let hi = ts[Math.min(last, r + 2)];
  let x1 = hi - goldenRatio * (hi - lo);
  let x2 = lo + goldenRatio * (hi - lo);
  let f1 = distanceAt(c, p, x1);
  let f2 = distanceAt(c, p, x2);
  for (let i = 0; i < goldenIterations; i++) {
    if (f1 < f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - goldenRatio * (hi - lo);
      f1 = distanceAt(c, p, x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + goldenRatio * (hi - lo);
      f2 = distanceAt(c, p, x2);
    }
  }
  return result(c, p, (lo + hi) / 2);
}
