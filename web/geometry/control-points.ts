// Control points as the grips of curve editing.
import type { Curve2D } from './curve';
import { isCurveClosed } from './curve';
import { curveToNurbs } from './curve-transform';
import type { Vec2 } from './vec';

/** The grips of a curve: end points of a line, vertices of a polyline, NURBS control points otherwise; none for a polycurve. */
export function controlPointsOf(c: Curve2D): Vec2[] {
  switch (c.type) {
    case 'line':
      return [[...c.a], [...c.b]];
    case 'polyline':
      return c.points.map((p): Vec2 => [p[0], p[1]]);
    case 'polycurve':
      return [];
    default:
      return curveToNurbs(c).points.map((p): Vec2 => [p[0], p[1]]);
  }
}

/**
 * The curve with one control point moved. Kinds other than line and polyline
 * become NURBS; on a closed one the first and last point move together so it
 * stays closed. A polycurve is returned unchanged.
 */
export function moveControlPoint(c: Curve2D, index: number, p: Vec2): Curve2D {
  switch (c.type) {
    case 'line':
      return index === 0 ? { type: 'line', a: [...p], b: [...c.b] } : { type: 'line', a: [...c.a], b: [...p] };
    case 'polyline': {
      if (index < 0 || index >= c.points.length) return c;
      const points = c.points.map((q, i): Vec2 => (i === index ? [p[0], p[1]] : [q[0], q[1]]));
      return { type: 'polyline', points, closed: c.closed };
    }
    case 'polycurve':
      return c;
    default: {
      const n = curveToNurbs(c);
      if (index < 0 || index >= n.points.length) return c;
      const last = n.points.length - 1;
      const closed = isCurveClosed(n);
      const points = n.points.map((q, i): Vec2 => {
        if (i === index || (closed && (index === 0 || index === last) && (i === 0 || i === last))) return [p[0], p[1]];
        return [q[0], q[1]];
      });
      return { ...n, points };
    }
  }
}
