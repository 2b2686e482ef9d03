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
import { curveDomain, curvePointAt } from '../geometry/curve';
import { maxArcSegments, sampleUniform, subdivideAdaptive, tessellateCurve } from '../geometry/tessellate';
import type { Vec2 } from '../geometry/vec';
import { simplifyPolyline } from '../strokes/polyline-tools';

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
