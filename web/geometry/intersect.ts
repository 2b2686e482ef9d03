// Where two curves of one plane meet. Lines and circular arcs meet exactly;
// every pair with an ellipse or a NURBS is found on tessellations and refined
// by Newton steps on the curves themselves.
import type { Arc2D, Curve2D, Line2D, PolyCurveSegment, Tessellation } from './curve';
import { curveDerivativeInto, curveDomain, curveDomainEnd, curveDomainStart, curvePointAt, curvePointInto } from './curve';
import { curveSegments } from './pieces';
import { sortStable } from './small-sort';
import { tessellateCurve } from './tessellate';
import type { Vec2 } from './vec';
import { hypot2, normalizeAngle, vecDist, vecLength } from './vec';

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
  return intersectCurvesWhere(c1, c2, null);
}

/**
 * The meeting points of intersectCurves that lie in a region, for callers
 * that want only those (snapping near the cursor). Every point of a hit lies
 * on the first curve's piece it was found on and so inside that piece's box:
 * pieces whose box `mayHold` rejects are not looked at. The hits that remain
 * are exactly those intersectCurves gives there, in the same order.
 */
export function intersectCurvesWhere(c1: Curve2D, c2: Curve2D, mayHold: ((box: Box) => boolean) | null): CurveIntersection[] {
  const found = intersectionsWhere(c1, c2, mayHold);
  const hits: CurveIntersection[] = [];
  for (let k = 0; k < found.count; k++) hits.push({ t1: found.t1[k], t2: found.t2[k], point: [found.x[k], found.y[k]] });
  return hits;
}

/**
 * The hits of intersectCurvesWhere in columns, sorted by t1: valid until the
 * next call of intersectionsWhere. A pointer move asks for the hits of many
 * curve pairs and keeps few of them; this way it makes no record for those.
 */
export interface IntersectionColumns {
  readonly count: number;
  readonly t1: Float64Array;
  readonly t2: Float64Array;
  readonly x: Float64Array;
  readonly y: Float64Array;
}

/** The hits of intersectCurvesWhere in the order found, and then sorted by t1 (see sortFound). */
const found = {
  count: 0,
  t1: new Float64Array(16),
  t2: new Float64Array(16),
  x: new Float64Array(16),
  y: new Float64Array(16),
};
const sorted = { count: 0, t1: new Float64Array(16), t2: new Float64Array(16), x: new Float64Array(16), y: new Float64Array(16) };
const foundOrder: number[] = [];
/** The sign of a.t1 - b.t1 (NaN as 0, as sorting takes it), as a small integer: no number object per comparison. */
const byFoundT1 = (a: number, b: number): number => {
  const d = found.t1[a] - found.t1[b];
  return d < 0 ? -1 : d > 0 ? 1 : 0;
};

function growColumns(cols: typeof found, size: number): void {
  if (size <= cols.t1.length) return;
  const cap = Math.max(size, 2 * cols.t1.length);
  for (const key of ['t1', 't2', 'x', 'y'] as const) {
    const grown = new Float64Array(cap);
    grown.set(cols[key]);
    cols[key] = grown;
  }
}

/** intersectCurvesWhere into shared columns (see IntersectionColumns). */
export function intersectionsWhere(c1: Curve2D, c2: Curve2D, mayHold: ((box: Box) => boolean) | null): IntersectionColumns {
  found.count = 0;
  const pieces1 = preparedPieces(c1);
  const pieces2 = preparedPieces(c2);
  const box2 = wholeBox(c2, pieces2);
  if (!boxesMayMeet(wholeBox(c1, pieces1), box2)) return sortFound();
  kept.reset();
  const plan = pairPlan(pieces1, pieces2);
  for (let i = 0; i < pieces1.length; i++) {
    const p1 = pieces1[i];
    // A piece apart from the whole second curve has no partners (their boxes lie inside it), and asking mayHold costs more.
    if (mayHold && (!boxesMayMeet(p1.box, box2) || !mayHold(p1.box))) continue;
    const partners = partnersOf(plan, pieces1, pieces2, i);
    const hits = plan.hits[i];
    for (let k = 0; k < partners.length; k++) {
      const list = (hits[k] ??= intersectPrepared(p1, pieces2[partners[k]]));
      for (let m = 0; m < list.length; m++) {
        const h = list[m];
        if (kept.near(h.point)) continue;
        kept.add(h.point);
        const n = found.count++;
        growColumns(found, n + 1);
        found.t1[n] = h.t1;
        found.t2[n] = h.t2;
        found.x[n] = h.point[0];
        found.y[n] = h.point[1];
      }
    }
  }
  return sortFound();
}

/**
 * Works out ahead what intersectionsWhere(c1, c2, mayHold) looks at: the
 * hits of every pair of pieces it will meet (sampling the pieces that are
 * not sampled yet), one pair at a time until the clock (performance.now())
 * passes deadline. Two long paths meet in hundreds of piece pairs, so the
 * clock is looked at after each pair rather than after the whole curves.
 * What is worked out is kept, so a call after false goes on where the last
 * one stopped; true when nothing is left. intersectionsWhere gives the same
 * whether or not this ran.
 */
export function prepareIntersectionsWhere(c1: Curve2D, c2: Curve2D, mayHold: ((box: Box) => boolean) | null, deadline: number): boolean {
  const pieces1 = preparedPieces(c1);
  const pieces2 = preparedPieces(c2);
  const box2 = wholeBox(c2, pieces2);
  if (!boxesMayMeet(wholeBox(c1, pieces1), box2)) return true;
  const plan = pairPlan(pieces1, pieces2);
  for (let i = 0; i < pieces1.length; i++) {
    const p1 = pieces1[i];
    if (mayHold && (!boxesMayMeet(p1.box, box2) || !mayHold(p1.box))) continue;
    const partners = partnersOf(plan, pieces1, pieces2, i);
    const hits = plan.hits[i];
    for (let k = 0; k < partners.length; k++) {
      if (hits[k]) continue;
      hits[k] = intersectPrepared(p1, pieces2[partners[k]]);
      if (performance.now() > deadline) return false;
    }
  }
  return true;
}

/**
 * The found hits sorted by t1 into `sorted`. The permutation is that of
 * sorting the hit records by (a, b) => a.t1 - b.t1 with Array.prototype.sort
 * (the same comparisons on the same sequence, so the same order also where
 * t1 values tie).
 */
function sortFound(): IntersectionColumns {
  const n = found.count;
  let numbers = true;
  for (let k = 0; k < n; k++) {
    foundOrder[k] = k;
    if (Number.isNaN(found.t1[k])) numbers = false;
  }
  // With a NaN the comparison is not consistent and only the engine's own sort gives its order.
  const order = numbers ? sortStable(foundOrder, n, byFoundT1) : foundOrder.slice(0, n).sort(byFoundT1);
  growColumns(sorted, n);
  for (let k = 0; k < n; k++) {
    const f = order[k];
    sorted.t1[k] = found.t1[f];
    sorted.t2[k] = found.t2[f];
    sorted.x[k] = found.x[f];
    sorted.y[k] = found.y[f];
  }
  sorted.count = n;
  return sorted;
}

/**
 * For every piece of the first curve, the pieces of the second whose boxes
 * may meet it, in order (pairs whose boxes lie apart cannot meet; skipping
 * them leaves the order of the hits and so the result unchanged), and what
 * each such pair gives once it was asked for. A piece's partners are found
 * the first time the piece is looked at, so pieces far from where the caller
 * looks cost nothing.
 */
interface PairPlan {
  readonly partners: (readonly number[] | undefined)[];
  readonly hits: (readonly PieceHit[] | undefined)[][];
}

const plans = new WeakMap<readonly PreparedPiece[], WeakMap<readonly PreparedPiece[], PairPlan>>();

function pairPlan(pieces1: readonly PreparedPiece[], pieces2: readonly PreparedPiece[]): PairPlan {
  let row = plans.get(pieces1);
  if (!row) plans.set(pieces1, (row = new WeakMap()));
  let plan = row.get(pieces2);
  if (!plan) {
    plan = { partners: new Array(pieces1.length), hits: new Array(pieces1.length) };
    row.set(pieces2, plan);
  }
  return plan;
}

/** The partners of piece i in the plan, found on first use. */
function partnersOf(plan: PairPlan, pieces1: readonly PreparedPiece[], pieces2: readonly PreparedPiece[], i: number): readonly number[] {
  let list = plan.partners[i];
  if (!list) {
    const box = pieces1[i].box;
    const found: number[] = [];
    for (let j = 0; j < pieces2.length; j++) if (boxesMayMeet(box, pieces2[j].box)) found.push(j);
    plan.partners[i] = list = found;
    plan.hits[i] = new Array(found.length);
  }
  return list;
}

/** Up to this many kept points are compared one by one; past it they are found through cells. */
const linearKept = 32;

/**
 * The points kept so far, with the question whether one lies within 1e-6 mm
 * of a new point. A few are compared one by one; past linearKept they are
 * found by cells of 1e-5 mm, so that asking looks at a few neighbours
 * instead of all (the same answer as comparing with every one). Points far
 * out, where cells would be coarser than the float spacing, and points that
 * are not finite (never within any distance) go to a plain list. One is
 * used again for every call (reset), so that the usual few hits make no
 * garbage.
 */
class KeptPoints {
  private xs = new Float64Array(linearKept);
  private ys = new Float64Array(linearKept);
  private count = 0;
  private cells: Map<string, number[]> | null = null;
  private readonly far: number[] = [];

  reset(): void {
    this.count = 0;
    this.cells = null;
    this.far.length = 0;
  }

  // Points come as arrays: numbers handed to a call that is not inlined would each make a number object.
  private within(k: number, p: Vec2): boolean {
    return hypot2(this.xs[k] - p[0], this.ys[k] - p[1]) < 1e-6;
  }

  near(p: Vec2): boolean {
    const x = p[0];
    const y = p[1];
    const cells = this.cells;
    if (!cells) {
      for (let k = 0; k < this.count; k++) if (hypot2(this.xs[k] - x, this.ys[k] - y) < 1e-6) return true;
      return false;
    }
    for (const k of this.far) if (this.within(k, p)) return true;
    if (!(Math.abs(x) < 1e9 && Math.abs(y) < 1e9)) {
      for (const list of cells.values()) for (const k of list) if (this.within(k, p)) return true;
      return false;
    }
    const cx = Math.floor(x / 1e-5);
    const cy = Math.floor(y / 1e-5);
    for (let dx = -1; dx <= 1; dx++) {
      for (let dy = -1; dy <= 1; dy++) {
        const list = cells.get(`${cx + dx},${cy + dy}`);
        if (list) for (const k of list) if (this.within(k, p)) return true;
      }
    }
    return false;
  }

  add(p: Vec2): void {
    const k = this.count++;
    if (k >= this.xs.length) {
      const xs = new Float64Array(2 * this.xs.length);
      const ys = new Float64Array(2 * this.ys.length);
      xs.set(this.xs);
      ys.set(this.ys);
      this.xs = xs;
      this.ys = ys;
    }
    this.xs[k] = p[0];
    this.ys[k] = p[1];
    if (this.cells) this.file(k);
    else if (this.count > linearKept) {
      this.cells = new Map();
      for (let j = 0; j < this.count; j++) this.file(j);
    }
  }

  private file(k: number): void {
    const x = this.xs[k];
    const y = this.ys[k];
    if (!(Math.abs(x) < 1e9 && Math.abs(y) < 1e9)) {
      this.far.push(k);
      return;
    }
    const key = `${Math.floor(x / 1e-5)},${Math.floor(y / 1e-5)}`;
    const cells = this.cells as Map<string, number[]>;
    const list = cells.get(key);
    if (list) list.push(k);
    else cells.set(key, [k]);
  }
}

const kept = new KeptPoints();

/** minX, minY, maxX, maxY: a box that holds every point of a piece (or of a whole curve). */
export type Box = readonly [number, number, number, number];

const everywhere: Box = [-Infinity, -Infinity, Infinity, Infinity];

/** A piece with what intersecting it needs, made once per curve. */
interface PreparedPiece extends CurvePiece {
  readonly box: Box;
  /** The tessellation and its chord boxes, made at the first sampled intersection. */
  sampled: SampledPiece | null;
}

interface SampledPiece {
  readonly tess: Tessellation;
  /** minX, minY, maxX, maxY per chord. */
  readonly chords: Float64Array;
  /** The box of each run of `chordBlock` consecutive chords. */
  readonly blocks: Float64Array;
}

// Curves are immutable values, so what is prepared for one is kept while it lives.
const prepared = new WeakMap<Curve2D, PreparedPiece[]>();
const wholeBoxes = new WeakMap<Curve2D, Box>();

function preparedPieces(c: Curve2D): PreparedPiece[] {
  let pieces = prepared.get(c);
  if (!pieces) {
    pieces = [];
    for (const p of curvePieces(c)) pieces.push({ curve: p.curve, range: p.range, box: pieceBox(p.curve), sampled: null });
    prepared.set(c, pieces);
  }
  return pieces;
}

/**
 * Does now what the first intersection with the curve would do: its pieces
 * with their boxes and the tessellations of the pieces met by sampling. For
 * callers that know a curve will be asked about (snapping prepares curves as
 * they are drawn), so that the first pointer move near it costs no more than
 * the next. Stops when the clock (performance.now()) passes deadline, after
 * a piece; true when every piece is done.
 */
export function prepareIntersections(c: Curve2D, deadline = Infinity): boolean {
  // Pieces already sampled are passed over, so a preparation cut off at the deadline goes on where it stopped.
  for (const p of preparedPieces(c)) {
    if (isExactPiece(p.curve) || p.sampled) continue;
    sampledOf(p);
    if (performance.now() > deadline) return false;
  }
  return true;
}

/**
 * The tessellation at tol of piece i of the curve (see curvePieces): for a
 * piece that intersections sample, at their tolerance, the very one they keep
 * (sampled now when it is not yet), else one made anew. For the nearest-point
 * search, which samples free-form curves at the same tolerance: the pieces of
 * a path are then sampled and kept once, not once for each search (a
 * drawing's preparation makes less to keep, and collects less while it runs).
 */
export function pieceTessellation(c: Curve2D, i: number, tol: number): Tessellation {
  const p = preparedPieces(c)[i];
  if (tol === sampleTolerance && !isExactPiece(p.curve)) return sampledOf(p).tess;
  return tessellateCurve(p.curve, tol);
}

/** Pieces that meet others in closed form (never sampled). */
function isExactPiece(c: PolyCurveSegment): boolean {
  return c.type === 'line' || c.type === 'arc';
}

function wholeBox(c: Curve2D, pieces: readonly PreparedPiece[]): Box {
  let box = wholeBoxes.get(c);
  if (!box) {
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    for (const p of pieces) {
      x0 = Math.min(x0, p.box[0]);
      y0 = Math.min(y0, p.box[1]);
      x1 = Math.max(x1, p.box[2]);
      y1 = Math.max(y1, p.box[3]);
    }
    box = pieces.length > 0 ? [x0, y0, x1, y1] : everywhere;
    wholeBoxes.set(c, box);
  }
  return box;
}

/**
 * A box every point of the piece lies in: a line's end points, an arc's full
 * circle, an ellipse's circle of its larger radius, a NURBS's control points
 * (its convex hull holds the curve while all weights are positive; otherwise,
 * and for anything not finite, no bound at all).
 */
function pieceBox(c: PolyCurveSegment): Box {
  let box: Box;
  switch (c.type) {
    case 'line':
      box = [Math.min(c.a[0], c.b[0]), Math.min(c.a[1], c.b[1]), Math.max(c.a[0], c.b[0]), Math.max(c.a[1], c.b[1])];
      break;
    case 'arc': {
      const r = Math.abs(c.radius);
      box = [c.center[0] - r, c.center[1] - r, c.center[0] + r, c.center[1] + r];
      break;
    }
    case 'ellipse': {
      const r = Math.max(Math.abs(c.rx), Math.abs(c.ry));
      box = [c.center[0] - r, c.center[1] - r, c.center[0] + r, c.center[1] + r];
      break;
    }
    case 'nurbs': {
      if (c.weights && c.weights.some((w) => !(w > 0))) return everywhere;
      let x0 = Infinity;
      let y0 = Infinity;
      let x1 = -Infinity;
      let y1 = -Infinity;
      for (const p of c.points) {
        x0 = Math.min(x0, p[0]);
        y0 = Math.min(y0, p[1]);
        x1 = Math.max(x1, p[0]);
        y1 = Math.max(y1, p[1]);
      }
      box = [x0, y0, x1, y1];
      break;
    }
    default:
      return everywhere;
  }
  return box.every(Number.isFinite) ? box : everywhere;
}

/**
 * Whether two pieces in these boxes may meet. The margin is wider than every
 * tolerance of the piece intersections: the 1e-6 mm of the Newton refinement,
 * the tangent allowance of a line and a circle (relative 1e-9 of the squared
 * distances) and the rounding of nearly parallel lines, all of which scale
 * with the size of the pair, here the diagonal of both boxes together.
 */
function boxesMayMeet(a: Box, b: Box): boolean {
  const w = Math.max(a[2], b[2]) - Math.min(a[0], b[0]);
  const h = Math.max(a[3], b[3]) - Math.min(a[1], b[1]);
  // Most pairs lie far apart: hypot(w, h) ≤ w + h, so boxes apart by more than
  // twice that bound are apart by more than the margin, found without hypot.
  const wide = 1e-6 + 2e-3 * (w + h);
  if (wide < Infinity && (a[0] - wide > b[2] || b[0] - wide > a[2] || a[1] - wide > b[3] || b[1] - wide > a[3])) return false;
  const margin = 1e-6 + 1e-3 * hypot2(w, h);
  if (!(margin < Infinity)) return true;
  return !(a[0] - margin > b[2] || b[0] - margin > a[2] || a[1] - margin > b[3] || b[1] - margin > a[3]);
}

/** One meeting point of two pieces, in the whole curves' parameters. */
interface PieceHit {
  readonly t1: number;
  readonly t2: number;
  readonly point: Vec2;
}

/** intersectSegments on prepared pieces (sampled pairs reuse the pieces' tessellations), with points. */
function intersectPrepared(a: PreparedPiece, b: PreparedPiece): readonly PieceHit[] {
  const exact = isExactPiece(a.curve) && isExactPiece(b.curve);
  const pairs = exact ? intersectSegments(a.curve, b.curve) : sampledPair(a.curve, sampledOf(a), b.curve, sampledOf(b));
  return pairs.map(([s, t]) => ({ t1: toWhole(a, s), t2: toWhole(b, t), point: curvePointAt(a.curve, s) }));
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
  if (Math.abs(den) < 1e-12 * vecLength(r) * vecLength(s) || den === 0) return null;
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

/** Chords per block of the coarse box test in sampled intersections. */
const chordBlock = 16;

function sampledOf(p: PreparedPiece): SampledPiece {
  if (!p.sampled) p.sampled = samplePiece(p.curve);
  return p.sampled;
}

function samplePiece(c: PolyCurveSegment): SampledPiece {
  // The piece keeps its own (sampledOf): going through the tessellations kept for every curve
  // would add an entry to a table of hundreds of thousands, and the move that makes that table
  // grow waits several milliseconds for it.
  const tess = tessellateCurve(c, sampleTolerance);
  const chords = chordBoxes(tess.pts, 0);
  const n = chords.length / 4;
  const blocks = new Float64Array(Math.ceil(n / chordBlock) * 4);
  for (let k = 0; k < blocks.length / 4; k++) {
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    for (let j = k * chordBlock; j < Math.min(n, (k + 1) * chordBlock); j++) {
      x0 = Math.min(x0, chords[4 * j]);
      y0 = Math.min(y0, chords[4 * j + 1]);
      x1 = Math.max(x1, chords[4 * j + 2]);
      y1 = Math.max(y1, chords[4 * j + 3]);
    }
    blocks.set([x0, y0, x1, y1], 4 * k);
  }
  return { tess, chords, blocks };
}

/**
 * Pairs with an ellipse or a NURBS: chord crossings of the two tessellations
 * (boxes enlarged by 0.1 mm) seed Newton refinement on the curves.
 */
export function intersectSampled(c1: PolyCurveSegment, c2: PolyCurveSegment): [number, number][] {
  return sampledPair(c1, samplePiece(c1), c2, samplePiece(c2));
}

/**
 * The chord pairs are visited in the order of a plain double loop (every chord
 * of the first, then every chord of the second), so that the first of two
 * refined hits within 1e-7 is the same one; runs of chords whose common box
 * lies apart are passed over as a whole.
 */
function sampledPair(c1: PolyCurveSegment, s1: SampledPiece, c2: PolyCurveSegment, s2: SampledPiece): [number, number][] {
  const t1 = s1.tess;
  const t2 = s2.tess;
  const boxes2 = s2.chords;
  const blocks2 = s2.blocks;
  const nBlocks2 = blocks2.length / 4;
  const nChords2 = boxes2.length / 4;
  const hits: [number, number][] = [];
  const near = nearBlocks;
  for (let bi = 0; bi < s1.blocks.length / 4; bi++) {
    // Blocks of the second curve near this block of the first, enlarged as the chords are.
    let nearCount = 0;
    const bx0 = s1.blocks[4 * bi] - 0.1;
    const by0 = s1.blocks[4 * bi + 1] - 0.1;
    const bx1 = s1.blocks[4 * bi + 2] + 0.1;
    const by1 = s1.blocks[4 * bi + 3] + 0.1;
    for (let k = 0; k < nBlocks2; k++) {
      const q = 4 * k;
      if (blocks2[q] > bx1 || blocks2[q + 2] < bx0 || blocks2[q + 1] > by1 || blocks2[q + 3] < by0) continue;
      near[nearCount++] = k;
    }
    if (nearCount === 0) continue;
    const iEnd = Math.min(t1.pts.length - 1, (bi + 1) * chordBlock);
    for (let i = bi * chordBlock; i < iEnd; i++) {
      const a0 = t1.pts[i];
      const a1 = t1.pts[i + 1];
      const minX = Math.min(a0[0], a1[0]) - 0.1;
      const maxX = Math.max(a0[0], a1[0]) + 0.1;
      const minY = Math.min(a0[1], a1[1]) - 0.1;
      const maxY = Math.max(a0[1], a1[1]) + 0.1;
      // The chord crossing of intersectLines (unbounded), in plain numbers: the chord of the first is the same for every j.
      const rx = a1[0] - a0[0];
      const ry = a1[1] - a0[1];
      const rLength = hypot2(rx, ry);
      for (let nk = 0; nk < nearCount; nk++) {
        const k = near[nk];
        const q = 4 * k;
        if (blocks2[q] > maxX || blocks2[q + 2] < minX || blocks2[q + 1] > maxY || blocks2[q + 3] < minY) continue;
        const jEnd = Math.min(nChords2, (k + 1) * chordBlock);
        for (let j = k * chordBlock; j < jEnd; j++) {
          const m = 4 * j;
          if (boxes2[m] > maxX || boxes2[m + 2] < minX || boxes2[m + 1] > maxY || boxes2[m + 3] < minY) continue;
          const b0 = t2.pts[j];
          const b1 = t2.pts[j + 1];
          const sx = b1[0] - b0[0];
          const sy = b1[1] - b0[1];
          const den = rx * sy - ry * sx;
          if (Math.abs(den) < 1e-12 * rLength * hypot2(sx, sy) || den === 0) continue;
          const qx = b0[0] - a0[0];
          const qy = b0[1] - a0[1];
          const f = (qx * sy - qy * sx) / den;
          const g = (qx * ry - qy * rx) / den;
          if (f < -0.5 || f > 1.5 || g < -0.5 || g > 1.5) continue;
          const s0 = t1.ts[i] + f * (t1.ts[i + 1] - t1.ts[i]);
          const u0 = t2.ts[j] + g * (t2.ts[j + 1] - t2.ts[j]);
          const refined = refineIntersection(c1, c2, s0, u0);
          if (!refined) continue;
          let repeated = false;
          for (let h = 0; h < hits.length && !repeated; h++) {
            repeated = Math.abs(hits[h][0] - refined[0]) < 1e-7 && Math.abs(hits[h][1] - refined[1]) < 1e-7;
          }
          if (!repeated) hits.push(refined);
        }
      }
    }
  }
  return hits;
}

/** The blocks of the second piece near the current block of the first, in sampledPair. */
const nearBlocks: number[] = [];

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

// Points and derivatives of the Newton steps, written in place.
const stepP: Vec2 = [0, 0];
const stepQ: Vec2 = [0, 0];
const stepD1: Vec2 = [0, 0];
const stepD2: Vec2 = [0, 0];

/** Newton steps on P1(s) = P2(t) from a seed; [s, t] when they meet within 1e-6 mm, else null. */
export function refineIntersection(c1: Curve2D, c2: Curve2D, s: number, t: number): [number, number] | null {
  const lo1 = curveDomainStart(c1);
  const hi1 = curveDomainEnd(c1);
  const lo2 = curveDomainStart(c2);
  const hi2 = curveDomainEnd(c2);
  s = Math.min(hi1, Math.max(lo1, s));
  t = Math.min(hi2, Math.max(lo2, t));
  for (let step = 0; step < 30; step++) {
    const p = curvePointInto(c1, s, stepP);
    const q = curvePointInto(c2, t, stepQ);
    const dx = p[0] - q[0];
    const dy = p[1] - q[1];
    if (hypot2(dx, dy) < 1e-9) break;
    const D1 = curveDerivativeInto(c1, s, stepD1);
    const D2 = curveDerivativeInto(c2, t, stepD2);
    // Solve D1·Δs − D2·Δt = −d by Cramer's rule.
    const det = D1[0] * -D2[1] - D1[1] * -D2[0];
    if (Math.abs(det) < 1e-18) return null;
    const ds = (-dx * -D2[1] - -dy * -D2[0]) / det;
    const dt = (D1[0] * -dy - D1[1] * -dx) / det;
    s = Math.min(hi1, Math.max(lo1, s + ds));
    t = Math.min(hi2, Math.max(lo2, t + dt));
  }
  const p = curvePointInto(c1, s, stepP);
  const q = curvePointInto(c2, t, stepQ);
  return vecDist(p, q) <= 1e-6 ? [s, t] : null;
}
