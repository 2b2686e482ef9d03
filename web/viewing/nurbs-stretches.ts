// The stretches of a NURBS a view sees, each within a chord error, for a
// curve too long to draw whole at the views' scale. The curve is taken apart
// into one rational Bézier piece per knot span; a piece lies within the
// convex hull of its control points (weights positive), so the box of those
// points bounds it, and halving a piece (de Casteljau) gives the control
// points of each half. Spans are grouped by eights with the box of each
// group, so that a look at a curve of many spans costs what the views see of
// it, not its length.

import type { Nurbs2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import { simplifyPolyline } from '../strokes/polyline-tools';
import { boxPyramid, sumPyramid } from './box-pyramid';

/** A box of the curve's plane: min x, min y, max x, max y. */
type Box = readonly [number, number, number, number];

/** One stretch drawn: the parameters it runs between, the chord error it is made at, its points. */
export interface NurbsStretch {
  readonly a: number;
  readonly b: number;
  readonly tol: number;
  readonly pts: Vec2[];
}

/** Most pieces (by the estimate below) of a stretch made whole once some view sees part of it. */
const stretchPieces = 64;

/** Deepest halving of one span looking for what the views see, and then making a stretch flat enough. */
const maxHalvings = 48;

interface Spans {
  readonly degree: number;
  /** Span i runs from knots[i] to knots[i + 1]. */
  readonly knots: Float64Array;
  /** Homogeneous control points (x·w, y·w, w) of each span's Bézier piece, 3·(degree + 1) per span. */
  readonly ctrl: Float64Array;
  /** Per grouping (0: spans, 1: eights of spans, …): boxes, 4 numbers each. */
  readonly boxes: Float64Array[];
  /** Per grouping: the sum over its spans of √bend (see bendOf). */
  readonly bends: Float64Array[];
}

const spansKept = new WeakMap<Nurbs2D, Spans>();
const bendKept = new WeakMap<Nurbs2D, number>();

/**
 * The sum over the spans of √bend, with which a curve needs about
 * sum / √(8·tol) equal pieces at a chord error of tol (a chord over a
 * parameter step h of a curve with |C''| ≤ M strays at most M·h²/8); null
 * when a weight is not positive (no hull to bound it by).
 */
function bendSum(c: Nurbs2D): number | null {
  if (c.weights && c.weights.some((w) => !(w > 0))) return null;
  let sum = bendKept.get(c);
  if (sum === undefined) {
    sum = 0;
    const p = c.degree;
    const piece = new Float64Array(3 * (p + 1));
    for (const i of spanIndices(c)) {
      bezierOfSpan(c, i, piece);
      sum += Math.sqrt(bendOf(piece, p));
    }
    bendKept.set(c, sum);
  }
  return sum;
}

/**
 * About how many pieces a NURBS needs at a chord error of tol, without a
 * cap; 0 when that cannot be bounded (a weight not positive). A first
 * bound from the control points' box alone spares the span-by-span look
 * for a curve that is small at the scale.
 */
export function nurbsPieces(c: Nurbs2D, tol: number, below: number): number {
  if (c.weights && c.weights.some((w) => !(w > 0))) return 0;
  const p = c.degree;
  if (p < 2) return 0;
  let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const q of c.points) {
    if (q[0] < x0) x0 = q[0];
    if (q[0] > x1) x1 = q[0];
    if (q[1] < y0) y0 = q[1];
    if (q[1] > y1) y1 = q[1];
  }
  // Every Bézier control point lies in the box, so a second difference is at most 4 diagonals.
  const spans = Math.max(1, c.points.length - p);
  const rough = spans * Math.ceil(Math.sqrt((p * (p - 1) * 4 * Math.hypot(x1 - x0, y1 - y0) * weightSpread(c)) / (8 * tol)));
  if (rough <= below) return rough;
  const sum = bendSum(c);
  return sum === null ? 0 : Math.ceil(sum / Math.sqrt(8 * tol));
}

/** (largest weight / smallest)²: how much a rational piece may bend beyond what its points show. */
function weightSpread(c: Nurbs2D): number {
  if (!c.weights) return 1;
  let lo = Infinity;
  let hi = 0;
  for (const w of c.weights) {
    if (w < lo) lo = w;
    if (w > hi) hi = w;
  }
  return (hi / lo) ** 2;
}

/** The indices i of the spans of the domain (knots[i] < knots[i + 1]). */
function spanIndices(c: Nurbs2D): number[] {
  const p = c.degree;
  const n = c.points.length - 1;
  const out: number[] = [];
  for (let i = p; i <= n; i++) if (c.knots[i + 1] > c.knots[i]) out.push(i);
  return out;
}

/**
 * The Bézier control points of span i, homogeneous, into out: the blossom
 * of the span at (a…a, b…b) for its ends a and b, each by de Boor's
 * algorithm with one argument per step.
 */
function bezierOfSpan(c: Nurbs2D, i: number, out: Float64Array): void {
  const p = c.degree;
  const U = c.knots;
  const a = U[i];
  const b = U[i + 1];
  const x = new Float64Array(p + 1);
  const y = new Float64Array(p + 1);
  const w = new Float64Array(p + 1);
  for (let k = 0; k <= p; k++) {
    for (let j = 0; j <= p; j++) {
      const q = c.points[i - p + j];
      const wj = c.weights ? c.weights[i - p + j] : 1;
      x[j] = q[0] * wj;
      y[j] = q[1] * wj;
      w[j] = wj;
    }
    for (let r = 1; r <= p; r++) {
      const t = r <= p - k ? a : b;
      for (let j = p; j >= r; j--) {
        const g = i - p + j;
        const al = (t - U[g]) / (U[g + p + 1 - r] - U[g]);
        x[j] = (1 - al) * x[j - 1] + al * x[j];
        y[j] = (1 - al) * y[j - 1] + al * y[j];
        w[j] = (1 - al) * w[j - 1] + al * w[j];
      }
    }
    out[3 * k] = x[p];
    out[3 * k + 1] = y[p];
    out[3 * k + 2] = w[p];
  }
}

/**
 * p(p − 1)·(largest second difference of the Cartesian control points),
 * times the weights' spread: a bound of |C''| over the piece's own
 * parameter (exact for polynomial pieces).
 */
function bendOf(h: Float64Array, p: number): number {
  let worst = 0;
  let lo = Infinity;
  let hi = 0;
  for (let k = 0; k <= p; k++) {
    lo = Math.min(lo, h[3 * k + 2]);
    hi = Math.max(hi, h[3 * k + 2]);
  }
  for (let k = 0; k + 2 <= p; k++) {
    const dx = h[3 * k + 6] / h[3 * k + 8] - (2 * h[3 * k + 3]) / h[3 * k + 5] + h[3 * k] / h[3 * k + 2];
    const dy = h[3 * k + 7] / h[3 * k + 8] - (2 * h[3 * k + 4]) / h[3 * k + 5] + h[3 * k + 1] / h[3 * k + 2];
    worst = Math.max(worst, Math.hypot(dx, dy));
  }
  return p * (p - 1) * worst * (hi / lo) ** 2;
}

function spansOf(c: Nurbs2D): Spans {
  let s = spansKept.get(c);
  if (s) return s;
  const p = c.degree;
  const idx = spanIndices(c);
  const m = idx.length;
  const knots = new Float64Array(m + 1);
  const ctrl = new Float64Array(3 * (p + 1) * m);
  const boxes0 = new Float64Array(4 * m);
  const bends0 = new Float64Array(m);
  idx.forEach((i, j) => {
    knots[j] = c.knots[i];
    const piece = ctrl.subarray(3 * (p + 1) * j, 3 * (p + 1) * (j + 1));
    bezierOfSpan(c, i, piece);
    const box = hullBox(piece, p);
    boxes0.set(box, 4 * j);
    bends0[j] = Math.sqrt(bendOf(piece, p));
  });
  if (m > 0) knots[m] = c.knots[idx[m - 1] + 1];
  const boxes = boxPyramid(boxes0);
  const bends = sumPyramid(bends0, boxes.length);
  s = { degree: p, knots, ctrl, boxes, bends };
  spansKept.set(c, s);
  return s;
}

function hullBox(h: Float64Array, p: number): Box {
  let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
  for (let k = 0; k <= p; k++) {
    const x = h[3 * k] / h[3 * k + 2];
    const y = h[3 * k + 1] / h[3 * k + 2];
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  }
  return [x0, y0, x1, y1];
}

/** The farthest an inner control point lies from the chord of the end ones: the curve keeps within it of the chord. */
function flatness(h: Float64Array, p: number): number {
  const ax = h[0] / h[2];
  const ay = h[1] / h[2];
  const bx = h[3 * p] / h[3 * p + 2];
  const by = h[3 * p + 1] / h[3 * p + 2];
  const dx = bx - ax;
  const dy = by - ay;
  const len2 = dx * dx + dy * dy;
  let worst = 0;
  for (let k = 1; k < p; k++) {
    const x = h[3 * k] / h[3 * k + 2] - ax;
    const y = h[3 * k + 1] / h[3 * k + 2] - ay;
    const f = len2 > 0 ? Math.max(0, Math.min(1, (x * dx + y * dy) / len2)) : 0;
    worst = Math.max(worst, Math.hypot(x - f * dx, y - f * dy));
  }
  return worst;
}

/** The two halves of a Bézier piece (homogeneous), by de Casteljau at the middle. */
function halves(h: Float64Array, p: number): [Float64Array, Float64Array] {
  const left = new Float64Array(h.length);
  const right = new Float64Array(h.length);
  const row = Float64Array.from(h);
  for (let r = 0; r <= p; r++) {
    for (let d = 0; d < 3; d++) {
      left[3 * r + d] = row[d];
      right[3 * (p - r) + d] = row[3 * (p - r) + d];
    }
    for (let k = 0; k < p - r; k++) for (let d = 0; d < 3; d++) row[3 * k + d] = (row[3 * k + d] + row[3 * (k + 1) + d]) / 2;
  }
  return [left, right];
}

function point(h: Float64Array, k: number): Vec2 {
  return [h[3 * k] / h[3 * k + 2], h[3 * k + 1] / h[3 * k + 2]];
}

/** Appends the points of a piece within tol of it (all but its last point), halving it until each half is flat within tol. */
function flatten(h: Float64Array, p: number, tol: number, depth: number, out: Vec2[]): void {
  if (depth >= maxHalvings || flatness(h, p) <= tol) {
    out.push(point(h, 0));
    return;
  }
  const [l, r] = halves(h, p);
  flatten(l, p, tol, depth + 1, out);
  flatten(r, p, tol, depth + 1, out);
}

/**
 * The stretches of a NURBS that some view sees (seen gives the chord error
 * the finest of them needs for a box, or null), in order, each within its
 * chord error of the curve. A group of spans or a part of a span is made
 * whole once it needs at most about 64 pieces there, so that its stretches
 * change only when one comes into view or leaves it.
 */
export function nurbsStretchesWhereSeen(c: Nurbs2D, seen: (box: Box) => number | null, out: NurbsStretch[]): void {
  const s = spansOf(c);
  const p = s.degree;
  const per = 3 * (p + 1);
  const spanCount = s.knots.length - 1;
  const at = (j: number, f: number) => (f === 0 ? s.knots[j] : f === 1 ? s.knots[j + 1] : s.knots[j] + (s.knots[j + 1] - s.knots[j]) * f);
  const inSpan = (j: number, h: Float64Array, f0: number, f1: number, depth: number): void => {
    const tol = seen(hullBox(h, p));
    if (tol === null) return;
    const a = at(j, f0);
    const b = at(j, f1);
    if (flatness(h, p) <= tol) {
      out.push({ a, b, tol, pts: [point(h, 0), point(h, p)] });
      return;
    }
    if (Math.sqrt(bendOf(h, p) / (8 * tol)) <= stretchPieces || depth >= maxHalvings) {
      const pts: Vec2[] = [];
      flatten(h, p, tol, depth, pts);
      pts.push(point(h, p));
      out.push({ a, b, tol, pts });
      return;
    }
    const [l, r] = halves(h, p);
    const fm = (f0 + f1) / 2;
    inSpan(j, l, f0, fm, depth + 1);
    inSpan(j, r, fm, f1, depth + 1);
  };
  const group = (level: number, g: number): void => {
    const box = s.boxes[level];
    const tol = seen([box[4 * g], box[4 * g + 1], box[4 * g + 2], box[4 * g + 3]]);
    if (tol === null) return;
    const first = g * 8 ** level;
    const last = Math.min(spanCount, (g + 1) * 8 ** level) - 1;
    if (level === 0) {
      inSpan(g, s.ctrl.subarray(per * g, per * (g + 1)), 0, 1, 0);
      return;
    }
    if (s.bends[level][g] / Math.sqrt(8 * tol) <= stretchPieces) {
      // Made whole at half the error, and what the drawing does not need of that dropped at the other half.
      const pts: Vec2[] = [];
      for (let j = first; j <= last; j++) flatten(s.ctrl.subarray(per * j, per * (j + 1)), p, tol / 2, 0, pts);
      pts.push(point(s.ctrl.subarray(per * last, per * (last + 1)), p));
      out.push({ a: s.knots[first], b: s.knots[last + 1], tol, pts: simplifyPolyline(pts, tol / 2) });
      return;
    }
    const below = s.boxes[level - 1].length / 4;
    for (let k = 8 * g; k < Math.min(8 * g + 8, below); k++) group(level - 1, k);
  };
  if (spanCount > 0) group(s.boxes.length - 1, 0);
}
