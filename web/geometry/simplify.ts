// The normal form of polylines and polycurves.
import type { Curve2D, Line2D, Polyline2D } from './curve';
import { dedupePoints } from './pieces';
import type { Vec2 } from './vec';
import { joinTolerance, vecDist } from './vec';

/**
 * Polylines lose repeated points (and a closing repeat of the first point);
 * an open two-point polyline becomes a line. A one-segment polycurve becomes
 * its segment, an all-line polycurve a polyline. Other curves are unchanged.
 */
export function simplifyCurve(c: Curve2D): Curve2D {
  if (c.type === 'polyline') {
    let points = dedupePoints(c.points);
    if (c.closed && points.length > 2 && vecDist(points[points.length - 1], points[0]) <= 1e-9) {
      points = points.slice(0, -1);
    }
    if (!c.closed && points.length === 2) return { type: 'line', a: points[0], b: points[1] } as Line2D;
    return { type: 'polyline', points, closed: c.closed };
  }
  if (c.type === 'polycurve') {
    if (c.segments.length === 1) return c.segments[0];
    if (c.segments.every((s) => s.type === 'line')) {
      const lines = c.segments as Line2D[];
      const points: Vec2[] = [[...lines[0].a], ...lines.map((l): Vec2 => [...l.b])];
      const closed = vecDist(points[0], points[points.length - 1]) <= joinTolerance;
      const result: Polyline2D = { type: 'polyline', points: closed ? points.slice(0, -1) : points, closed };
      return result;
    }
  }
  return c;
}
