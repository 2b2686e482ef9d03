// Test support: curve evaluation and nearest points worked out the plain way, to judge the
// optimised code by. Points come from the definitions (a NURBS from the Cox–de Boor recursion of
// its basis functions, a polycurve piece by piece), nearest points from a dense sampling.
import type { Curve2D, Nurbs2D } from '../curve';
import type { Vec2 } from '../vec';

/** The NURBS basis function i of degree p at t; the last non-empty span is closed at its end. */
function basis(knots: readonly number[], i: number, p: number, t: number, end: number): number {
  if (p === 0) {
    if (knots[i] <= t && t < knots[i + 1]) return 1;
    // At the domain's end the span that ends there counts, so that the end point is reached.
    return t === end && knots[i] < knots[i + 1] && knots[i + 1] === end ? 1 : 0;
  }
  let value = 0;
  const left = knots[i + p] - knots[i];
  if (left > 0) value += ((t - knots[i]) / left) * basis(knots, i, p - 1, t, end);
  const right = knots[i + p + 1] - knots[i + 1];
  if (right > 0) value += ((knots[i + p + 1] - t) / right) * basis(knots, i + 1, p - 1, t, end);
  return value;
}

function nurbsPoint(c: Nurbs2D, t: number): Vec2 {
  const end = c.knots[c.knots.length - c.degree - 1];
  let x = 0;
  let y = 0;
  let w = 0;
  c.points.forEach((p, i) => {
    const b = basis(c.knots, i, c.degree, t, end) * (c.weights ? c.weights[i] : 1);
    x += b * p[0];
    y += b * p[1];
    w += b;
  });
  return [x / w, y / w];
}

const domainEnd = (c: Curve2D): number =>
  c.type === 'polyline' ? (c.closed ? c.points.length : c.points.length - 1) : c.type === 'polycurve' ? c.segments.length : c.type === 'nurbs' ? c.knots[c.knots.length - c.degree - 1] : 1;

/** The domain of a curve as its kinds define it. */
export function domainByDefinition(c: Curve2D): [number, number] {
  return [c.type === 'nurbs' ? c.knots[c.degree] : 0, domainEnd(c)];
}

/**
 * The point at t by the definition of each kind. Lines, arcs, circles, ellipses and polyline
 * pieces run on past their ends; a NURBS only within its domain; a polycurve's piece i runs from
 * i to i + 1 (the first and last piece beyond).
 */
export function pointByDefinition(c: Curve2D, t: number): Vec2 {
  const around = (center: Vec2, rx: number, ry: number, rotation: number, angle: number): Vec2 => {
    const [x, y] = [rx * Math.cos(angle), ry * Math.sin(angle)];
    return [center[0] + Math.cos(rotation) * x - Math.sin(rotation) * y, center[1] + Math.sin(rotation) * x + Math.cos(rotation) * y];
  };
  switch (c.type) {
    case 'line':
      return [c.a[0] + (c.b[0] - c.a[0]) * t, c.a[1] + (c.b[1] - c.a[1]) * t];
    case 'polyline': {
      const i = Math.min(Math.max(Math.floor(t), 0), domainEnd(c) - 1);
      const [a, b] = [c.points[i], c.points[(i + 1) % c.points.length]];
      return [a[0] + (b[0] - a[0]) * (t - i), a[1] + (b[1] - a[1]) * (t - i)];
    }
    case 'arc':
      return around(c.center, c.radius, c.radius, 0, c.start + c.sweep * t);
    case 'circle':
      return around(c.center, c.radius, c.radius, 0, 2 * Math.PI * t);
    case 'ellipse':
      return around(c.center, c.rx, c.ry, c.rotation, c.start + c.sweep * t);
    case 'nurbs':
      return nurbsPoint(c, t);
    case 'polycurve': {
      const i = Math.min(Math.max(Math.floor(t), 0), c.segments.length - 1);
      const [s0, s1] = domainByDefinition(c.segments[i]);
      return pointByDefinition(c.segments[i], s0 + (t - i) * (s1 - s0));
    }
  }
}

/** The smallest distance from p to the curve among `count` points spread evenly over its domain. */
export function sampledDistance(c: Curve2D, p: Vec2, count: number): number {
  const [t0, t1] = domainByDefinition(c);
  let best = Infinity;
  for (let k = 0; k <= count; k++) {
    const q = pointByDefinition(c, t0 + ((t1 - t0) * k) / count);
    best = Math.min(best, Math.hypot(q[0] - p[0], q[1] - p[1]));
  }
  return best;
}
