// A small NURBS kernel for the free-form curve kind: evaluation, knot
// insertion, clamping, splitting, interpolation, arcs as rational quadratics
// and the split into rational Bézier pieces.
import type { BezierPiece, Nurbs2D } from './curve';
import type { Vec2 } from './vec';

/** Knots closer than this count as one knot value. */
const knotTolerance = 1e-12;

export function nurbsWeights(c: Nurbs2D): number[] {
  return c.weights ? c.weights.slice() : c.points.map(() => 1);
}

export function nurbsIsRational(c: Nurbs2D): boolean {
  return !!c.weights && c.weights.some((w) => Math.abs(w - 1) > 1e-12);
}

export function nurbsDomain(c: Nurbs2D): [number, number] {
  return [c.knots[c.degree], c.knots[c.knots.length - c.degree - 1]];
}

/** Index s of the knot span with knots[s] ≤ t < knots[s + 1], kept within degree … points − 1. */
export function nurbsFindSpan(c: Nurbs2D, t: number): number {
  const n = c.points.length - 1;
  const p = c.degree;
  const k = c.knots;
  if (t >= k[n + 1]) return n;
  if (t <= k[p]) return p;
  let lo = p;
  let hi = n + 1;
  let mid = Math.floor((lo + hi) / 2);
  while (t < k[mid] || t >= k[mid + 1]) {
    if (t < k[mid]) hi = mid;
    else lo = mid;
    mid = Math.floor((lo + hi) / 2);
  }
  return mid;
}

// The working rows of de Boor's algorithm, kept between calls: evaluation runs
// in every tessellation, intersection and nearest-point search, and fresh rows
// per point were most of its cost.
let rowX = new Float64Array(8);
let rowY = new Float64Array(8);
let rowW = new Float64Array(8);

/** de Boor's algorithm in homogeneous coordinates. */
export function nurbsPoint(c: Nurbs2D, t: number): Vec2 {
  return nurbsPointInto(c, t, [0, 0]);
}

/** nurbsPoint written into out, which is returned: for loops that evaluate many points. */
export function nurbsPointInto(c: Nurbs2D, t: number, out: Vec2): Vec2 {
  const p = c.degree;
  const s = nurbsFindSpan(c, t);
  const k = c.knots;
  const w = c.weights;
  if (p + 1 > rowX.length) {
    rowX = new Float64Array(2 * (p + 1));
    rowY = new Float64Array(2 * (p + 1));
    rowW = new Float64Array(2 * (p + 1));
  }
  const dx = rowX;
  const dy = rowY;
  const dw = rowW;
  for (let j = 0; j <= p; j++) {
    const i = s - p + j;
    const wi = w ? w[i] : 1;
    dx[j] = c.points[i][0] * wi;
    dy[j] = c.points[i][1] * wi;
    dw[j] = wi;
  }
  for (let r = 1; r <= p; r++) {
    for (let j = p; j >= r; j--) {
      const i = s - p + j;
      const den = k[i + p - r + 1] - k[i];
      const a = den === 0 ? 0 : (t - k[i]) / den;
      dx[j] = (1 - a) * dx[j - 1] + a * dx[j];
      dy[j] = (1 - a) * dy[j - 1] + a * dy[j];
      dw[j] = (1 - a) * dw[j - 1] + a * dw[j];
    }
  }
  out[0] = dx[p] / dw[p];
  out[1] = dy[p] / dw[p];
  return out;
}

/** Central difference over a millionth of the domain, kept inside the domain. */
export function nurbsDerivative(c: Nurbs2D, t: number): Vec2 {
  return nurbsDerivativeInto(c, t, [0, 0]);
}

const diffA: Vec2 = [0, 0];
const diffB: Vec2 = [0, 0];

/** nurbsDerivative written into out, which is returned. */
export function nurbsDerivativeInto(c: Nurbs2D, t: number, out: Vec2): Vec2 {
  const t0 = c.knots[c.degree];
  const t1 = c.knots[c.knots.length - c.degree - 1];
  const h = (t1 - t0) * 1e-6;
  const a = Math.max(t0, t - h);
  const b = Math.min(t1, t + h);
  if (b - a <= 0) {
    out[0] = 0;
    out[1] = 0;
    return out;
  }
  const pa = nurbsPointInto(c, a, diffA);
  const pb = nurbsPointInto(c, b, diffB);
  out[0] = (pb[0] - pa[0]) / (b - a);
  out[1] = (pb[1] - pa[1]) / (b - a);
  return out;
}

/** The (non-rational) basis values of every control point at t. */
export function nurbsBasisAt(c: Nurbs2D, t: number): number[] {
  const p = c.degree;
  const k = c.knots;
  const span = nurbsFindSpan(c, t);
  const N = new Array<number>(p + 1).fill(0);
  const left = new Array<number>(p + 1).fill(0);
  const right = new Array<number>(p + 1).fill(0);
  N[0] = 1;
  for (let j = 1; j <= p; j++) {
    left[j] = t - k[span + 1 - j];
    right[j] = k[span + j] - t;
    let saved = 0;
    for (let r = 0; r < j; r++) {
      const den = right[r + 1] + left[j - r];
      const temp = den === 0 ? 0 : N[r] / den;
      N[r] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    N[j] = saved;
  }
  const out = new Array<number>(c.points.length).fill(0);
  for (let j = 0; j <= p; j++) out[span - p + j] = N[j];
  return out;
}

/** count + degree + 1 knots, clamped at both ends, unit spacing inside. */
export function clampedUniformKnots(count: number, degree: number): number[] {
  const knots: number[] = [];
  for (let i = 0; i <= degree; i++) knots.push(0);
  for (let i = 1; i <= count - degree - 1; i++) knots.push(i);
  for (let i = 0; i <= degree; i++) knots.push(count - degree);
  return knots;
}

function clampDegree(degree: number, count: number): number {
  return Math.max(1, Math.min(Math.round(degree), count - 1));
}

/** A clamped curve with the points as control polygon. */
export function openNurbs(points: Vec2[], degree = 3): Nurbs2D {
  const d = clampDegree(degree, points.length);
  return { type: 'nurbs', degree: d, points: points.map(copy), knots: clampedUniformKnots(points.length, d) };
}

/** A closed curve over the points as a periodic control polygon; domain [0, points]. */
export function closedNurbs(points: Vec2[], degree = 3): Nurbs2D {
  const d = clampDegree(degree, points.length);
  const ctrl = points.map(copy);
  for (let i = 0; i < d; i++) ctrl.push(copy(points[i]));
  const knots: number[] = [];
  for (let i = 0; i < ctrl.length + d + 1; i++) knots.push(i - d);
  return clampNurbs({ type: 'nurbs', degree: d, points: ctrl, knots });
}

function copy(p: Vec2): Vec2 {
  return [p[0], p[1]];
}

/** Boehm's knot insertion in homogeneous coordinates; the shape is unchanged. */
export function insertKnot(c: Nurbs2D, t: number): Nurbs2D {
  const p = c.degree;
  const k = c.knots;
  const span = nurbsFindSpan(c, t);
  const n = c.points.length - 1;
  const w = nurbsWeights(c);
  const hx = c.points.map((q, i) => q[0] * w[i]);
  const hy = c.points.map((q, i) => q[1] * w[i]);
  const points: Vec2[] = [];
  const weights: number[] = [];
  const push = (x: number, y: number, wi: number) => {
    points.push([x / wi, y / wi]);
    weights.push(wi);
  };
  for (let i = 0; i <= span - p; i++) push(hx[i], hy[i], w[i]);
  for (let i = span - p + 1; i <= span; i++) {
    const den = k[i + p] - k[i];
    const a = den === 0 ? 0 : (t - k[i]) / den;
    push((1 - a) * hx[i - 1] + a * hx[i], (1 - a) * hy[i - 1] + a * hy[i], (1 - a) * w[i - 1] + a * w[i]);
  }
  for (let i = span; i <= n; i++) push(hx[i], hy[i], w[i]);
  const knots = k.slice(0, span + 1).concat([t], k.slice(span + 1));
  const out: Nurbs2D = { type: 'nurbs', degree: p, points, knots };
  if (c.weights) out.weights = weights;
  return out;
}

function multiplicity(knots: number[], t: number): number {
  let m = 0;
  for (const k of knots) if (Math.abs(k - t) <= knotTolerance) m++;
  return m;
}

function insertUntil(c: Nurbs2D, t: number, target: number): Nurbs2D {
  let out = c;
  // Each insertion raises the multiplicity by one; the bound guards odd input.
  for (let guard = 0; multiplicity(out.knots, t) < target && guard <= target; guard++) out = insertKnot(out, t);
  return out;
}

/** The same curve with its end knots repeated degree + 1 times, so it starts and ends at control points. */
export function clampNurbs(c: Nurbs2D): Nurbs2D {
  const p = c.degree;
  const [t0, t1] = nurbsDomain(c);
  let d = insertUntil(c, t0, p);
  d = insertUntil(d, t1, p);
  const k = d.knots;
  let s = -1;
  for (let i = 0; i < k.length; i++) if (Math.abs(k[i] - t0) <= knotTolerance) s = i;
  let e = k.length;
  for (let i = 0; i < k.length; i++) {
    if (Math.abs(k[i] - t1) <= knotTolerance) {
      e = i;
      break;
    }
  }
  const knots: number[] = [];
  for (let i = 0; i <= p; i++) knots.push(t0);
  for (let i = s + 1; i <= e - 1; i++) knots.push(k[i]);
  for (let i = 0; i <= p; i++) knots.push(t1);
  const out: Nurbs2D = { type: 'nurbs', degree: p, points: d.points.slice(s - p, e), knots };
  if (d.weights) out.weights = d.weights.slice(s - p, e);
  return out;
}

/**
 * Splits at t; both parts keep the parameters of the curve. A split at or
 * beyond an end gives null for the empty side.
 */
export function splitNurbs(c: Nurbs2D, t: number): [Nurbs2D | null, Nurbs2D | null] {
  const [t0, t1] = nurbsDomain(c);
  if (t <= t0 + knotTolerance) return [null, c];
  if (t >= t1 - knotTolerance) return [c, null];
  const p = c.degree;
  const d = insertUntil(c, t, p);
  const k = d.knots;
  let s = -1;
  for (let i = 0; i < k.length; i++) if (Math.abs(k[i] - t) <= knotTolerance) s = i;
  const leftKnots = k.slice(0, s + 1).concat([t]);
  const rightKnots = [t].concat(k.slice(s - p + 1));
  const nl = leftKnots.length - p - 1;
  const nr = rightKnots.length - p - 1;
  const left: Nurbs2D = { type: 'nurbs', degree: p, points: d.points.slice(0, nl), knots: leftKnots };
  const right: Nurbs2D = { type: 'nurbs', degree: p, points: d.points.slice(d.points.length - nr), knots: rightKnots };
  if (d.weights) {
    left.weights = d.weights.slice(0, nl);
    right.weights = d.weights.slice(d.weights.length - nr);
  }
  return [left, right];
}

/** The piece between t0 and t1 (t0 ≤ t1), in the curve's own parameters. */
export function nurbsSubCurve(c: Nurbs2D, t0: number, t1: number): Nurbs2D {
  const [, end] = nurbsDomain(c);
  const right = splitNurbs(c, t0)[1];
  if (!right) return pointNurbs(nurbsPoint(c, end), end);
  const part = splitNurbs(right, t1)[0];
  if (!part) return pointNurbs(nurbsPoint(right, t0), t0);
  return part;
}

/** A degenerate piece at one point, for a sub-curve of zero length at a domain end. */
function pointNurbs(p: Vec2, t: number): Nurbs2D {
  return { type: 'nurbs', degree: 1, points: [copy(p), copy(p)], knots: [t, t, t, t] };
}

/** The curve run backwards over the same domain. */
export function reverseNurbs(c: Nurbs2D): Nurbs2D {
  const [t0, t1] = nurbsDomain(c);
  const out: Nurbs2D = {
    type: 'nurbs',
    degree: c.degree,
    points: c.points.slice().reverse().map(copy),
    knots: c.knots.map((k) => t0 + t1 - k).reverse(),
  };
  if (c.weights) out.weights = c.weights.slice().reverse();
  return out;
}

/** An exact circular arc as a rational quadratic of one piece per quarter turn (or less). */
export function arcToNurbs(center: Vec2, radius: number, start: number, sweep: number): Nurbs2D {
  const n = Math.max(1, Math.ceil(Math.abs(sweep) / (Math.PI / 2) - 1e-9));
  const a = sweep / n;
  const w = Math.cos(a / 2);
  const at = (angle: number, r: number): Vec2 => [center[0] + r * Math.cos(angle), center[1] + r * Math.sin(angle)];
  const points: Vec2[] = [at(start, radius)];
  const weights: number[] = [1];
  const knots: number[] = [0, 0, 0];
  for (let i = 0; i < n; i++) {
    points.push(at(start + i * a + a / 2, radius / w));
    weights.push(w);
    points.push(at(start + (i + 1) * a, radius));
    weights.push(1);
    if (i < n - 1) knots.push(i + 1, i + 1);
  }
  knots.push(n, n, n);
  return { type: 'nurbs', degree: 2, points, knots, weights };
}

/** A curve through all points (chord-length parameters, averaged knots). Throws "Zu wenige Punkte" below two points. */
export function interpolateNurbs(points: Vec2[], degree = 3): Nurbs2D {
  if (points.length < 2) throw new Error('Zu wenige Punkte');
  const n = points.length - 1;
  const p = Math.min(degree, n);
  if (p <= 1) return openNurbs(points, 1);
  const chords: number[] = [0];
  for (let i = 1; i <= n; i++) {
    chords.push(chords[i - 1] + Math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]));
  }
  const total = chords[n] > 0 ? chords[n] : 1;
  const params = chords.map((d) => d / total);
  const knots: number[] = [];
  for (let i = 0; i <= p; i++) knots.push(0);
  for (let j = 1; j <= n - p; j++) {
    let sum = 0;
    for (let i = j; i <= j + p - 1; i++) sum += params[i];
    knots.push(sum / p);
  }
  for (let i = 0; i <= p; i++) knots.push(1);
  const basisCurve: Nurbs2D = { type: 'nurbs', degree: p, points: points.map(copy), knots };
  const A = params.map((u) => nurbsBasisAt(basisCurve, u));
  const xs = solveLinear(A, points.map((q) => q[0]));
  const ys = solveLinear(A, points.map((q) => q[1]));
  return { type: 'nurbs', degree: p, points: xs.map((x, i) => [x, ys[i]]), knots };
}

/**
 * Gaussian elimination with partial pivoting. A column whose pivot is below
 * 1e-14 is not eliminated; a zero pivot divides by 1, so a singular system
 * gives finite numbers rather than NaN.
 */
export function solveLinear(A: number[][], b: number[]): number[] {
  const n = b.length;
  const M = A.map((row) => row.slice());
  const x = b.slice();
  for (let col = 0; col < n; col++) {
    let best = col;
    for (let r = col + 1; r < n; r++) if (Math.abs(M[r][col]) > Math.abs(M[best][col])) best = r;
    if (best !== col) {
      [M[best], M[col]] = [M[col], M[best]];
      [x[best], x[col]] = [x[col], x[best]];
    }
    const pivot = M[col][col];
    if (Math.abs(pivot) < 1e-14) continue;
    for (let r = col + 1; r < n; r++) {
      const f = M[r][col] / pivot;
      if (f === 0) continue;
      for (let k = col; k < n; k++) M[r][k] -= f * M[col][k];
      x[r] -= f * x[col];
    }
  }
  const out = new Array<number>(n).fill(0);
  for (let r = n - 1; r >= 0; r--) {
    let sum = x[r];
    for (let k = r + 1; k < n; k++) sum -= M[r][k] * out[k];
    const pivot = M[r][r];
    out[r] = sum / (pivot === 0 ? 1 : pivot);
  }
  return out;
}

/** The curve as rational Bézier pieces, for formats that know no B-splines. */
export function nurbsBezierPieces(c: Nurbs2D): BezierPiece[] {
  let d = clampNurbs(c);
  const p = d.degree;
  const [t0, t1] = nurbsDomain(d);
  const interior: number[] = [];
  for (const k of d.knots) {
    if (k > t0 + knotTolerance && k < t1 - knotTolerance && !interior.some((q) => Math.abs(q - k) <= knotTolerance)) {
      interior.push(k);
    }
  }
  for (const k of interior) d = insertUntil(d, k, p);
  const w = nurbsWeights(d);
  const pieces: BezierPiece[] = [];
  for (let i = 0; i + p < d.points.length; i += p) {
    pieces.push({ points: d.points.slice(i, i + p + 1).map(copy), weights: w.slice(i, i + p + 1) });
  }
  return pieces;
}
