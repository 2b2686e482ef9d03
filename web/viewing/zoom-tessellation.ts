// What the drawing draws of a curve at a view's scale. A curve drawn as
// finely as its exact measures need (a circle of 72 pieces, a polyline with
// every point) gives a view of the whole drawing hundreds of thousands of
// segments of a pixel or less, and a frame costs what it sends. Drawn lines
// are therefore tessellated for the view: every drawn line lies within a
// quarter pixel of the exact curve, which a rasteriser cannot tell apart.
// The scale is taken in powers of two, so that zooming re-tessellates only
// when it crosses a step, not on every frame. Picking, snapping and every
// export keep working on the exact curves (or their fine tessellation).

import type { Camera, OrthographicCamera, PerspectiveCamera } from 'three';
import type { Curve2D, Nurbs2D } from '../geometry/curve';
import { curveDomain, curveEnd, curvePointAt, curveStart } from '../geometry/curve';
import { maxArcSegments, sampleUniform, subdivideAdaptive, tessellateCurve } from '../geometry/tessellate';
import type { Vec2 } from '../geometry/vec';
import { simplifyPolyline } from '../strokes/polyline-tools';
import { nurbsPieces, nurbsStretchesWhereSeen, type NurbsStretch } from './nurbs-stretches';
import { polylineStretchesWhereSeen, type PolylineStretch } from './polyline-stretches';

/** The chord error (mm) of the drawing's full detail: what picking and snapping use, and what a view sees where none needs finer. */
export const fullDetailTolerance = 0.02;

/** How far (in pixels of the view) a drawn line may stray from the exact curve. */
export const drawnErrorPx = 0.25;

/** The coarsest detail level (a pixel of over 80 km) and the finest (a pixel of 80 nm, finer than any view). */
const maxLevel = 24;
const minLevel = -12;

/** Chord error (mm) of a detail level: level 0 is full detail, each level up doubles it, each level down halves it. */
export function levelTolerance(level: number): number {
  return fullDetailTolerance * 2 ** level;
}

/** The coarsest level whose chord error stays within drawnErrorPx at this size (mm) of a pixel. */
export function detailLevelFor(worldPerPixel: number): number {
  if (!(worldPerPixel > 0) || !Number.isFinite(worldPerPixel)) return 0;
  const level = Math.floor(Math.log2((drawnErrorPx * worldPerPixel) / fullDetailTolerance));
  return Math.max(minLevel, Math.min(maxLevel, level));
}

/**
 * Strokes narrower than this (mm) are seen narrower than about 2 px (1.4 to
 * 2.8 px) in the finest view drawn at the level, whose pixel is 4 to 8 times
 * the level's chord error. None at full detail.
 */
export function narrowStrokeWidth(level: number): number {
  return level <= 0 ? 0 : 8 * Math.SQRT2 * levelTolerance(level);
}

/** Axis-aligned box in world coordinates (min x, y, z, max x, y, z). */
export type WorldBox = readonly [number, number, number, number, number, number];

/**
 * The size (mm) of a view's pixel where the drawing is nearest to the
 * camera: an orthographic view's one size; in a perspective view that at the
 * nearest point of the drawing's box (the finest the drawing is seen at).
 * Null for a camera of another kind.
 */
export function viewPixelSize(camera: Camera, heightPx: number, box: WorldBox | null): number | null {
  const h = Math.max(1, heightPx);
  const ortho = camera as OrthographicCamera;
  if (ortho.isOrthographicCamera) return (ortho.top - ortho.bottom) / ortho.zoom / h;
  const persp = camera as PerspectiveCamera;
  if (!persp.isPerspectiveCamera) return null;
  const p = persp.position;
  let d = persp.near;
  if (box) {
    const dx = Math.max(box[0] - p.x, 0, p.x - box[3]);
    const dy = Math.max(box[1] - p.y, 0, p.y - box[4]);
    const dz = Math.max(box[2] - p.z, 0, p.z - box[5]);
    d = Math.max(d, Math.hypot(dx, dy, dz));
  }
  return (2 * d * Math.tan((persp.fov * Math.PI) / 360)) / persp.zoom / h;
}

/** Whether a curve is drawn the same at every level (nothing to re-tessellate when the scale changes). */
export function drawnAlike(c: Curve2D): boolean {
  return c.type === 'line' || (c.type === 'polyline' && c.points.length <= 2);
}

/**
 * Fewest equal pieces of an arc of this radius and (absolute) sweep whose
 * chords stay within tol of it; at least 3 for a full turn, at most
 * maxArcSegments.
 */
function arcPieces(radius: number, sweep: number, tol: number, closed: boolean): number {
  const least = closed ? 3 : 1;
  if (!(radius > 0) || !(sweep > 0)) return least;
  // A chord over the angle a strays r(1 − cos(a/2)) from its arc.
  const step = tol >= radius ? Math.PI : 2 * Math.acos(1 - tol / radius);
  const n = Math.ceil(sweep / step);
  return Math.max(least, Math.min(maxArcSegments, Number.isFinite(n) ? n : maxArcSegments));
}

/** A NURBS by adaptive halving within tol, per quarter of each knot span. */
function nurbsPoints(c: Nurbs2D, tol: number): Vec2[] {
  const [d0, d1] = curveDomain(c);
  const knots: number[] = [];
  for (const k of c.knots) if (k >= d0 && k <= d1 && (knots.length === 0 || k > knots[knots.length - 1])) knots.push(k);
  const parts = c.degree === 1 ? 1 : 4;
  const ts: number[] = [];
  for (let i = 0; i + 1 < knots.length; i++) {
    const a = knots[i];
    const b = knots[i + 1];
    for (let j = 0; j < parts; j++) subdivideAdaptive(c, a + ((b - a) * j) / parts, j + 1 === parts ? b : a + ((b - a) * (j + 1)) / parts, tol, ts, 0);
  }
  ts.push(d1);
  return ts.map((t) => curvePointAt(c, t));
}

/**
 * The points drawn for a curve at a chord error of tol (mm): within tol of
 * the exact curve everywhere, with as few points as that allows. At the
 * full-detail tolerance or finer it is the drawing's own tessellation
 * (within tol, but for arcs of more than 4096 pieces).
 * A closed curve repeats its first point at the end.
 */
export function drawnPoints(c: Curve2D, tol: number): Vec2[] {
  // Finer than the full detail (a close view), the drawing's own tessellation at that tolerance.
  if (tol <= fullDetailTolerance) return tessellateCurve(c, tol).pts;
  switch (c.type) {
    case 'line':
      return [[c.a[0], c.a[1]], [c.b[0], c.b[1]]];
    case 'polyline': {
      const pts: Vec2[] = c.points.map((p) => [p[0], p[1]]);
      if (c.closed && pts.length > 0) pts.push([c.points[0][0], c.points[0][1]]);
      return simplifyPolyline(pts, tol);
    }
    case 'arc':
      return sampleUniform(c, arcPieces(c.radius, Math.abs(c.sweep), tol, Math.abs(c.sweep) >= 2 * Math.PI)).pts;
    case 'circle':
      return sampleUniform(c, arcPieces(c.radius, 2 * Math.PI, tol, true)).pts;
    case 'ellipse':
      // Equal parameter steps stray at most as far as on the circle of the larger radius; half of
      // tol leaves room for that bound being reached only in the limit.
      return sampleUniform(c, arcPieces(Math.max(c.rx, c.ry), Math.abs(c.sweep), tol / 2, Math.abs(c.sweep) >= 2 * Math.PI)).pts;
    case 'nurbs':
      // Halving judges the curve by a few points of each interval: half of tol for that, the other
      // half for dropping the points that a coarser view does not need.
      return simplifyPolyline(nurbsPoints(c, tol / 4), tol / 2);
    case 'polycurve': {
      const pts: Vec2[] = [];
      c.segments.forEach((s, i) => {
        const part = drawnPoints(s, tol / 2);
        for (let j = i === 0 ? 0 : 1; j < part.length; j++) pts.push(part[j]);
      });
      return simplifyPolyline(pts, tol / 2);
    }
  }
}

/** Whether b starts where a ends (relative to the size of the coordinates, so that pieces far from the origin still meet). */
function meets(a: Vec2, b: Vec2): boolean {
  return Math.hypot(b[0] - a[0], b[1] - a[1]) <= 1e-9 * Math.max(1, Math.abs(a[0]), Math.abs(a[1]));
}

/**
 * The runs of connected points drawn for a curve at a chord error of tol
 * (mm), as drawnPoints gives them, but a polycurve whose pieces do not meet
 * is drawn as one run per stretch of meeting pieces: a line across a gap
 * would show geometry that is not there.
 */
export function drawnRuns(c: Curve2D, tol: number): Vec2[][] {
  if (c.type !== 'polycurve') return [drawnPoints(c, tol)];
  const runs: Vec2[][] = [];
  let run: Vec2[] = [];
  let end: Vec2 | null = null;
  const fine = tol <= fullDetailTolerance;
  for (const s of c.segments) {
    const part = fine ? tessellateCurve(s, tol).pts : drawnPoints(s, tol / 2);
    if (end !== null && !meets(end, curveStart(s))) {
      runs.push(run);
      run = [];
    }
    for (let j = run.length === 0 ? 0 : 1; j < part.length; j++) run.push(part[j]);
    end = curveEnd(s);
  }
  runs.push(run);
  return fine ? runs : runs.map((r) => simplifyPolyline(r, tol / 2));
}

/** Whether the curve's drawn pieces all meet (drawnRuns gives one run). */
export function drawnInOneRun(c: Curve2D): boolean {
  if (c.type !== 'polycurve') return true;
  for (let i = 1; i < c.segments.length; i++) if (!meets(curveEnd(c.segments[i - 1]), curveStart(c.segments[i]))) return false;
  return true;
}

/**
 * Pieces above this many for a whole curve at a view's scale, and the curve
 * is drawn only where the views see it: an arc of a large radius seen close
 * needs pieces by the million for its whole length, and a cap on them would
 * break the quarter-pixel bound where it is seen.
 */
export const spanFrom = 4096;

/** Most pieces of one stretch of an arc that is drawn whole once some view sees part of it. */
const stretchPieces = 64;

/** Deepest halving by eight of an arc looking for what the views see (8^12 stretches). */
const maxStretchDepth = 12;

/**
 * The pieces drawnPoints cuts an arc, circle, ellipse or NURBS (about, for
 * a NURBS), or a polyline at the full detail or finer, into at tol, without
 * a cap (and the sum over a polycurve's pieces of those kinds); 0 for the
 * other kinds, whose points are found by other means.
 */
export function uncappedPieces(c: Curve2D, tol: number): number {
  const unCapped = (radius: number, sweep: number, t: number) => {
    if (!(radius > 0) || !(sweep > 0) || t >= radius) return 1;
    return Math.ceil(sweep / (2 * Math.acos(1 - t / radius)));
  };
  switch (c.type) {
    case 'arc':
      return unCapped(c.radius, Math.abs(c.sweep), tol);
    case 'circle':
      return unCapped(c.radius, 2 * Math.PI, tol);
    case 'ellipse':
      return unCapped(Math.max(c.rx, c.ry), Math.abs(c.sweep), tol / 2);
    case 'nurbs':
      return nurbsPieces(c, tol, spanFrom);
    case 'polyline':
      // Coarser than the full detail a long polyline simplified whole is few points; finer, nearly all of them.
      return tol <= fullDetailTolerance ? (c.closed ? c.points.length : c.points.length - 1) : 0;
    case 'polycurve':
      return c.segments.reduce((n, s) => n + uncappedPieces(s, tol), 0);
    default:
      return 0;
  }
}

/** A box in a curve's own plane: min x, min y, max x, max y. */
export type PlaneBox = readonly [number, number, number, number];

/**
 * Whether some view sees a box of the curve's plane, and if so the chord
 * error (mm) the finest of those views needs; null when none sees it.
 */
export type SeenAt = (box: PlaneBox) => number | null;

/** The stretches of a curve drawn where the views see it, and a key that changes when they do. */
export interface SeenRuns {
  readonly runs: Vec2[][];
  readonly key: string;
}

/**
 * What is drawn of a curve too long to draw whole at the views' scale
 * (uncappedPieces above spanFrom): only the stretches some view sees, each at
 * the chord error of the finest view that sees it, so that what is made is
 * bounded by what the views show and not by the curve's length. An arc is
 * cut in eighths, and those the views see in eighths again, until a stretch
 * takes at most 64 pieces; its box is that of its ends grown by the
 * farthest the arc strays from their chord. The stretches change only when
 * one comes into view or leaves it, not with every move of the view.
 */
export function drawnRunsWhereSeen(c: Curve2D, seen: SeenAt): SeenRuns {
  const stretches: Stretch[] = [];
  if (c.type === 'polycurve') c.segments.forEach((s, i) => stretchesOf(s, i, seen, stretches));
  else stretchesOf(c, 0, seen, stretches);
  const runs: Vec2[][] = [];
  const key: string[] = [];
  let run: Vec2[] = [];
  let last: Stretch | null = null;
  for (const s of stretches) {
    key.push(`${s.piece}:${s.a}:${s.b}:${s.n}`);
    const joins = last !== null && last.piece === s.piece && last.b === s.a;
    if (!joins && run.length > 0) {
      runs.push(run);
      run = [];
    }
    for (let i = run.length === 0 ? 0 : 1; i < s.pts.length; i++) run.push(s.pts[i]);
    last = s;
  }
  if (run.length > 0) runs.push(run);
  return { runs, key: key.join(' ') };
}

interface Stretch {
  /** Which piece of a polycurve (0 for any other curve), and the parameters it runs between. */
  readonly piece: number;
  readonly a: number;
  readonly b: number;
  /** What it is made at: an arc's count of pieces, another curve's chord error. */
  readonly n: number;
  readonly pts: Vec2[];
}

/** Appends the stretches of a curve that is not a polycurve which the views see, in order. */
function stretchesOf(c: Curve2D, piece: number, seen: SeenAt, out: Stretch[]): void {
  if (c.type === 'nurbs' && !(c.weights ?? []).some((w) => !(w > 0))) {
    const found: NurbsStretch[] = [];
    nurbsStretchesWhereSeen(c, seen, found);
    for (const s of found) out.push({ piece, a: s.a, b: s.b, n: s.tol, pts: s.pts });
    return;
  }
  if (c.type === 'polyline') {
    const found: PolylineStretch[] = [];
    polylineStretchesWhereSeen(c, seen, found);
    for (const s of found) out.push({ piece, a: s.a, b: s.b, n: s.tol, pts: s.pts });
    return;
  }
  if (c.type !== 'arc' && c.type !== 'circle' && c.type !== 'ellipse') {
    // Pieces of other kinds in a polycurve of large arcs: drawn whole where seen.
    const pts = drawnPoints(c, fullDetailTolerance);
    const tol = seen(boxOfVecs(pts, 0));
    if (tol === null) return;
    const [d0, d1] = curveDomain(c);
    out.push({ piece, a: d0, b: d1, n: 0, pts: drawnPoints(c, tol) });
    return;
  }
  const radius = c.type === 'ellipse' ? Math.max(c.rx, c.ry) : c.radius;
  const sweep = c.type === 'circle' ? 2 * Math.PI : Math.abs(c.sweep);
  const share = c.type === 'ellipse' ? 0.5 : 1;
  const visit = (a: number, b: number, pa: Vec2, pb: Vec2, depth: number): void => {
    const angle = sweep * (b - a);
    // An arc of the angle strays at most radius·(1 − cos(angle/2)) from its chord (an ellipse at most as its larger circle).
    const grow = angle >= Math.PI ? 2 * radius : radius * (1 - Math.cos(angle / 2));
    const tol = seen([Math.min(pa[0], pb[0]) - grow, Math.min(pa[1], pb[1]) - grow, Math.max(pa[0], pb[0]) + grow, Math.max(pa[1], pb[1]) + grow]);
    if (tol === null) return;
    const need = arcLikePiecesOf(radius, angle, tol * share);
    if (need <= stretchPieces || depth >= maxStretchDepth) {
      const n = Math.min(need, maxArcSegments);
      const pts: Vec2[] = [pa];
      for (let i = 1; i < n; i++) pts.push(curvePointAt(c, a + ((b - a) * i) / n));
      pts.push(pb);
      out.push({ piece, a, b, n, pts });
      return;
    }
    let ta = a;
    let qa = pa;
    for (let j = 1; j <= 8; j++) {
      const tb = j === 8 ? b : a + ((b - a) * j) / 8;
      const qb = j === 8 ? pb : curvePointAt(c, tb);
      visit(ta, tb, qa, qb, depth + 1);
      ta = tb;
      qa = qb;
    }
  };
  visit(0, 1, curvePointAt(c, 0), curvePointAt(c, 1), 0);
}

function arcLikePiecesOf(radius: number, angle: number, tol: number): number {
  if (!(radius > 0) || !(angle > 0)) return 1;
  if (tol >= radius) return Math.max(1, Math.ceil(angle / Math.PI));
  return Math.max(1, Math.ceil(angle / (2 * Math.acos(1 - tol / radius))));
}

function boxOfVecs(pts: readonly Vec2[], grow: number): PlaneBox {
  let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const p of pts) {
    if (p[0] < x0) x0 = p[0];
    if (p[1] < y0) y0 = p[1];
    if (p[0] > x1) x1 = p[0];
    if (p[1] > y1) y1 = p[1];
  }
  return [x0 - grow, y0 - grow, x1 + grow, y1 + grow];
}
