// Reversal, pieces between parameters and the split of a curve into segments.
import type { Arc2D, Curve2D, Line2D, PolyCurve2D, PolyCurveSegment, Polyline2D } from './curve';
import { curveDomain, curvePointAt } from './curve';
import { nurbsSubCurve, reverseNurbs } from './nurbs';
import type { Vec2 } from './vec';
import { vecDist } from './vec';

const paramTolerance = 1e-12;

/** The same curve run the other way. A circle becomes a clockwise full arc. */
export function reverseCurve(c: Curve2D): Curve2D {
  switch (c.type) {
    case 'line':
      return { type: 'line', a: [...c.b], b: [...c.a] };
    case 'polyline': {
      const pts = c.points.map((p): Vec2 => [p[0], p[1]]);
      const points = c.closed ? [pts[0], ...pts.slice(1).reverse()] : pts.reverse();
      return { type: 'polyline', points, closed: c.closed };
    }
    case 'arc':
      return { ...c, center: [...c.center], start: c.start + c.sweep, sweep: -c.sweep };
    case 'ellipse':
      return { ...c, center: [...c.center], start: c.start + c.sweep, sweep: -c.sweep };
    case 'circle':
      return { type: 'arc', center: [...c.center], radius: c.radius, start: 0, sweep: -2 * Math.PI };
    case 'nurbs':
      return reverseNurbs(c);
    case 'polycurve':
      return {
        type: 'polycurve',
        segments: c.segments
          .slice()
          .reverse()
          .map((s) => reverseCurve(s) as PolyCurveSegment),
      };
  }
}

function lineOrPolyline(points: Vec2[]): Line2D | Polyline2D {
  if (points.length === 2) return { type: 'line', a: points[0], b: points[1] };
  return { type: 'polyline', points, closed: false };
}

/** Consecutive points closer than 1e-9 mm are merged. */
export function dedupePoints(points: Vec2[]): Vec2[] {
  const out: Vec2[] = [];
  for (const p of points) {
    if (out.length === 0 || vecDist(out[out.length - 1], p) > 1e-9) out.push(p);
  }
  return out;
}

function subSegment(c: PolyCurveSegment, t0: number, t1: number): PolyCurveSegment {
  return subCurve(c, t0, t1) as PolyCurveSegment;
}

/** The piece of the curve between parameters t0 ≤ t1. */
export function subCurve(c: Curve2D, t0: number, t1: number): Curve2D {
  switch (c.type) {
    case 'line':
      return { type: 'line', a: curvePointAt(c, t0), b: curvePointAt(c, t1) };
    case 'arc':
    case 'ellipse':
      return { ...c, center: [...c.center], start: c.start + c.sweep * t0, sweep: c.sweep * (t1 - t0) };
    case 'circle':
      return {
        type: 'arc',
        center: [...c.center],
        radius: c.radius,
        start: 2 * Math.PI * t0,
        sweep: 2 * Math.PI * (t1 - t0),
      };
    case 'nurbs':
      return nurbsSubCurve(c, t0, t1);
    case 'polyline': {
      const n = c.points.length;
      const points: Vec2[] = [curvePointAt(c, t0)];
      for (let i = Math.floor(t0) + 1; i < t1 - paramTolerance; i++) {
        const q = c.points[((i % n) + n) % n];
        points.push([q[0], q[1]]);
      }
      points.push(curvePointAt(c, t1));
      return lineOrPolyline(points);
    }
    case 'polycurve': {
      const n = c.segments.length;
      const first = Math.min(Math.floor(t0), n - 1);
      const last = Math.min(Math.ceil(t1) - 1, n - 1);
      const pieces: PolyCurveSegment[] = [];
      for (let i = Math.max(first, 0); i <= last; i++) {
        const lo = Math.max(0, t0 - i);
        const hi = Math.min(1, t1 - i);
        if (hi - lo < paramTolerance) continue;
        const s = c.segments[i];
        if (lo <= paramTolerance && hi >= 1 - paramTolerance) {
          pieces.push(s);
        } else {
          const [s0, s1] = curveDomain(s);
          pieces.push(subSegment(s, s0 + lo * (s1 - s0), s0 + hi * (s1 - s0)));
        }
      }
      if (pieces.length === 0) {
        // An empty range: a piece of zero length at that parameter.
        const i = Math.min(Math.max(Math.floor(t0), 0), n - 1);
        const s = c.segments[i];
        const [s0, s1] = curveDomain(s);
        const u = s0 + Math.min(Math.max(t0 - i, 0), 1) * (s1 - s0);
        return subSegment(s, u, u);
      }
      return pieces.length === 1 ? pieces[0] : { type: 'polycurve', segments: pieces };
    }
  }
}

function segmentsOrSingle(parts: Curve2D[]): Curve2D {
  const segments = parts.flatMap((p) => curveSegments(p)) as PolyCurveSegment[];
  return segments.length === 1 ? segments[0] : { type: 'polycurve', segments };
}

/**
 * The piece from t0 to t1; when t1 < t0 on a closed curve it runs over the
 * seam: from t0 to the domain end and on from the start to t1.
 */
export function subCurveWrapped(c: Curve2D, t0: number, t1: number): Curve2D {
  if (t1 >= t0) return subCurve(c, t0, t1);
  switch (c.type) {
    case 'circle':
      return {
        type: 'arc',
        center: [...c.center],
        radius: c.radius,
        start: 2 * Math.PI * t0,
        sweep: 2 * Math.PI * (1 - t0 + t1),
      };
    case 'arc':
    case 'ellipse':
      return { ...c, center: [...c.center], start: c.start + c.sweep * t0, sweep: c.sweep * (1 - t0 + t1) };
    case 'polyline': {
      const n = c.points.length;
      const points: Vec2[] = [curvePointAt(c, t0)];
      for (let i = Math.floor(t0) + 1; i < n; i++) points.push([...c.points[i]]);
      for (let i = 0; i < t1 - paramTolerance; i++) points.push([...c.points[i % n]]);
      points.push(curvePointAt(c, t1));
      return { type: 'polyline', points: dedupePoints(points), closed: false };
    }
    default: {
      const [d0, d1] = curveDomain(c);
      const parts: Curve2D[] = [];
      if (t0 < d1 - paramTolerance) parts.push(subCurve(c, t0, d1));
      if (t1 > d0 + paramTolerance) parts.push(subCurve(c, d0, t1));
      if (parts.length === 0) return subCurve(c, t0, t0);
      return segmentsOrSingle(parts);
    }
  }
}

/** Polylines as one line per segment (closing one included), a circle as one full arc, a polycurve as its segments. */
export function curveSegments(c: Curve2D): PolyCurveSegment[] {
  switch (c.type) {
    case 'polyline': {
      const n = c.points.length;
      const count = c.closed ? n : n - 1;
      const lines: Line2D[] = [];
      for (let i = 0; i < count; i++) {
        lines.push({ type: 'line', a: [...c.points[i]], b: [...c.points[(i + 1) % n]] });
      }
      return lines;
    }
    case 'circle': {
      const arc: Arc2D = { type: 'arc', center: [...c.center], radius: c.radius, start: 0, sweep: 2 * Math.PI };
      return [arc];
    }
    case 'polycurve':
      return (c as PolyCurve2D).segments.slice();
    default:
      return [c];
  }
}
