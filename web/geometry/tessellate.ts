// Curves as polylines within a chord tolerance, and the measures taken from
// them (length of the sampled kinds, bounding boxes).
import type { Bounds2D, Curve2D, Nurbs2D, Tessellation } from './curve';
import { curveDomain, curvePointAt } from './curve';
import { smoothCurveLength } from './arc-length';
import { curveSegments } from './pieces';
import type { Vec2 } from './vec';
import { vecDist } from './vec';

/** Default chord tolerance of the drawing (mm). */
export const defaultTessellationTolerance = 0.02;

/** Most pieces an arc, circle or ellipse is ever cut into. */
export const maxArcSegments = 4096;

/** Deepest halving of one NURBS interval: at most 2^12 intervals each. */
const maxSubdivisionDepth = 12;

/**
 * Pieces for an arc of this radius and (absolute) sweep so that the chord
 * error stays within tol; never more than 5° per piece nor more than 4096 pieces.
 */
export function arcSegmentCount(radius: number, sweep: number, tol: number): number {
  const step = radius <= tol ? Math.PI / 4 : Math.min(2 * Math.acos(1 - tol / radius), Math.PI / 36);
  const n = Math.ceil(sweep / step);
  return Math.max(1, Math.min(maxArcSegments, Number.isFinite(n) ? n : maxArcSegments));
}

/** n + 1 points at t = i/n, for curves with the domain [0, 1]. */
export function sampleUniform(c: Curve2D, n: number): Tessellation {
  const pts: Vec2[] = [];
  const ts: number[] = [];
  for (let i = 0; i <= n; i++) {
    const t = i / n;
    ts.push(t);
    pts.push(curvePointAt(c, t));
  }
  return { pts, ts };
}

/**
 * Halves [t0, t1] while the curve strays more than tol from the chord (at the
 * middle or the first quarter), at least once and at most 12 levels deep,
 * appending the start parameter of every final interval to out.
 */
export function subdivideAdaptive(c: Curve2D, t0: number, t1: number, tol: number, out: number[], depth: number): void {
  const pts: Vec2[] = [];
  subdivide(c, t0, t1, curvePointAt(c, t0), curvePointAt(c, t1), tol, out, pts, depth);
}

// The recursion hands the end points down so each level evaluates only two
// new points; it collects the start point of every final interval beside its
// parameter.
function subdivide(
  c: Curve2D,
  t0: number,
  t1: number,
  p0: Vec2,
  p1: Vec2,
  tol: number,
  ts: number[],
  pts: Vec2[],
  depth: number,
): void {
  const tm = (t0 + t1) / 2;
  const pm = curvePointAt(c, tm);
  const pq = curvePointAt(c, (t0 + tm) / 2);
  const deviation = Math.max(
    Math.hypot(pm[0] - (p0[0] + p1[0]) / 2, pm[1] - (p0[1] + p1[1]) / 2),
    Math.hypot(pq[0] - (p0[0] + pm[0]) / 2, pq[1] - (p0[1] + pm[1]) / 2),
  );
  if (depth < maxSubdivisionDepth && (deviation > tol || depth < 1)) {
    subdivide(c, t0, tm, p0, pm, tol, ts, pts, depth + 1);
    subdivide(c, tm, t1, pm, p1, tol, ts, pts, depth + 1);
  } else {
    ts.push(t0);
    pts.push(p0);
  }
}

function tessellateNurbs(c: Nurbs2D, tol: number): Tessellation {
  const [d0, d1] = curveDomain(c);
  const values: number[] = [];
  for (const k of c.knots) {
    if (k >= d0 && k <= d1 && (values.length === 0 || k > values[values.length - 1])) values.push(k);
  }
  const parts = c.degree === 1 ? 1 : 4;
  const ts: number[] = [];
  const pts: Vec2[] = [];
  for (let i = 0; i + 1 < values.length; i++) {
    const a = values[i];
    const b = values[i + 1];
    let ta = a;
    let pa = curvePointAt(c, ta);
    for (let j = 1; j <= parts; j++) {
      const tb = j === parts ? b : a + ((b - a) * j) / parts;
      const pb = curvePointAt(c, tb);
      subdivide(c, ta, tb, pa, pb, tol, ts, pts, 0);
      ta = tb;
      pa = pb;
    }
  }
  ts.push(d1);
  pts.push(curvePointAt(c, d1));
  return { pts, ts };
}

/** Points along the curve with chord error at most tol (mm), with the parameter of each. */
export function tessellateCurve(c: Curve2D, tol: number = defaultTessellationTolerance): Tessellation {
  switch (c.type) {
    case 'line':
      return { pts: [[...c.a], [...c.b]], ts: [0, 1] };
    case 'polyline': {
      const pts: Vec2[] = c.points.map((p) => [p[0], p[1]]);
      if (c.closed) pts.push([c.points[0][0], c.points[0][1]]);
      return { pts, ts: pts.map((_, i) => i) };
    }
    case 'arc':
      return sampleUniform(c, arcSegmentCount(c.radius, Math.abs(c.sweep), tol));
    case 'circle':
      return sampleUniform(c, arcSegmentCount(c.radius, 2 * Math.PI, tol));
    case 'ellipse':
      return sampleUniform(c, arcSegmentCount(Math.max(c.rx, c.ry), Math.abs(c.sweep), tol / 2));
    case 'nurbs':
      return tessellateNurbs(c, tol);
    case 'polycurve': {
      const pts: Vec2[] = [];
      const ts: number[] = [];
      c.segments.forEach((s, i) => {
        const part = tessellateCurve(s, tol);
        const [s0, s1] = curveDomain(s);
        const span = s1 - s0;
        for (let j = i === 0 ? 0 : 1; j < part.pts.length; j++) {
          pts.push(part.pts[j]);
          ts.push(i + (span === 0 ? 0 : (part.ts[j] - s0) / span));
        }
      });
      return { pts, ts };
    }
  }
}

const kept = new Map<number, WeakMap<Curve2D, Tessellation>>();

/**
 * tessellateCurve, kept per curve and tolerance while the curve lives (curves
 * are immutable values), for the searches that sample the same curves again
 * at every pointer move. A polycurve's is put together from its segments'
 * kept ones, just as tessellateCurve puts it together, so both searches over
 * whole curves and over their pieces share the work. The result is shared:
 * callers must not change it.
 */
export function keptTessellation(c: Curve2D, tol: number): Tessellation {
  let byCurve = kept.get(tol);
  if (!byCurve) kept.set(tol, (byCurve = new WeakMap()));
  let t = byCurve.get(c);
  if (!t) {
    if (c.type === 'polycurve') {
      const pts: Vec2[] = [];
      const ts: number[] = [];
      c.segments.forEach((s, i) => {
        const part = keptTessellation(s, tol);
        const [s0, s1] = curveDomain(s);
        const span = s1 - s0;
        for (let j = i === 0 ? 0 : 1; j < part.pts.length; j++) {
          pts.push(part.pts[j]);
          ts.push(i + (span === 0 ? 0 : (part.ts[j] - s0) / span));
        }
      });
      t = { pts, ts };
    } else {
      t = tessellateCurve(c, tol);
    }
    byCurve.set(c, t);
  }
  return t;
}


export function curveLength(c: Curve2D): number {
  switch (c.type) {
    case 'line':
      return vecDist(c.a, c.b);
    case 'arc':
      return Math.abs(c.sweep) * c.radius;
    case 'circle':
      return 2 * Math.PI * c.radius;
    case 'polyline':
    case 'polycurve':
      return curveSegments(c).reduce((sum, s) => sum + curveLength(s), 0);
    case 'ellipse':
    case 'nurbs':
      return smoothCurveLength(c);
  }
}

/** Bounding box of a tessellation at 0.01 mm. */
export function curveBounds(c: Curve2D): Bounds2D {
  return pointsBounds(tessellateCurve(c, 0.01).pts);
}

/** The axis-aligned box of points; empty input gives min at +Infinity and max at -Infinity. */
export function pointsBounds(pts: readonly Readonly<Vec2>[]): Bounds2D {
  const min: Vec2 = [Infinity, Infinity];
  const max: Vec2 = [-Infinity, -Infinity];
  for (const p of pts) {
    if (p[0] < min[0]) min[0] = p[0];
    if (p[1] < min[1]) min[1] = p[1];
    if (p[0] > max[0]) max[0] = p[0];
    if (p[1] > max[1]) max[1] = p[1];
  }
  return { min, max };
}
