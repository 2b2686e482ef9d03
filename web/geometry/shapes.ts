// Constructors of the common shapes that the draw commands make.
import type { Arc2D, Circle2D, Ellipse2D, Polyline2D } from './curve';
import type { Vec2 } from './vec';
import { vecAngle, vecDist, vecRotate, vecSub } from './vec';

export function rectangleFromCorners(c1: Vec2, c2: Vec2): Polyline2D {
  return { type: 'polyline', points: [[c1[0], c1[1]], [c2[0], c1[1]], [c2[0], c2[1]], [c1[0], c2[1]]], closed: true };
}

export function rectangleFromSize(corner: Vec2, w: number, h: number): Polyline2D {
  return rectangleFromCorners(corner, [corner[0] + w, corner[1] + h]);
}

export function rectangleFromCenter(center: Vec2, corner: Vec2): Polyline2D {
  return rectangleFromCorners([2 * center[0] - corner[0], 2 * center[1] - corner[1]], corner);
}

/** A regular polygon of at least three corners, one of them at vertex. */
export function regularPolygon(center: Vec2, vertex: Vec2, n: number): Polyline2D {
  const k = Math.max(3, Math.round(n));
  const points: Vec2[] = [];
  for (let i = 0; i < k; i++) points.push(vecRotate(vertex, (i * 2 * Math.PI) / k, center));
  return { type: 'polyline', points, closed: true };
}

/** A star of k tips (at least three) alternating between the tip radius and innerRadius. */
export function starPolygon(center: Vec2, tip: Vec2, innerRadius: number, n: number): Polyline2D {
  const k = Math.max(3, Math.round(n));
  const alpha = vecAngle(vecSub(tip, center));
  const outer = vecDist(tip, center);
  const points: Vec2[] = [];
  for (let i = 0; i < 2 * k; i++) {
    const r = i % 2 === 0 ? outer : innerRadius;
    const a = alpha + (i * Math.PI) / k;
    points.push([center[0] + r * Math.cos(a), center[1] + r * Math.sin(a)]);
  }
  return { type: 'polyline', points, closed: true };
}

export function circleCurve(center: Vec2, r: number): Circle2D {
  return { type: 'circle', center: [center[0], center[1]], radius: Math.abs(r) };
}

/**
 * The arc about center from the direction of `from` to that of `to`;
 * counter-clockwise sweeps lie in (0, 2π], clockwise ones in [−2π, 0), so
 * equal directions give a full turn.
 */
export function arcFromCenter(center: Vec2, from: Vec2, to: Vec2, ccw = true): Arc2D {
  const start = vecAngle(vecSub(from, center));
  let sweep = vecAngle(vecSub(to, center)) - start;
  if (ccw) {
    while (sweep <= 0) sweep += 2 * Math.PI;
  } else {
    while (sweep >= 0) sweep -= 2 * Math.PI;
  }
  return { type: 'arc', center: [center[0], center[1]], radius: vecDist(from, center), start, sweep };
}

/** The arc from p1 through p2 to p3, or null for collinear points. */
export function arcThroughPoints(p1: Vec2, p2: Vec2, p3: Vec2): Arc2D | null {
  const [x1, y1] = p1;
  const [x2, y2] = p2;
  const [x3, y3] = p3;
  const D = 2 * (x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
  if (!(Math.abs(D) >= 1e-12)) return null;
  const s1 = x1 * x1 + y1 * y1;
  const s2 = x2 * x2 + y2 * y2;
  const s3 = x3 * x3 + y3 * y3;
  const center: Vec2 = [
    (s1 * (y2 - y3) + s2 * (y3 - y1) + s3 * (y1 - y2)) / D,
    (s1 * (x3 - x2) + s2 * (x1 - x3) + s3 * (x2 - x1)) / D,
  ];
  const cross = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
  return arcFromCenter(center, p1, p3, cross > 0);
}

export function ellipseCurve(center: Vec2, axisPoint: Vec2, minorRadius: number): Ellipse2D {
  return {
    type: 'ellipse',
    center: [center[0], center[1]],
    rx: vecDist(axisPoint, center),
    ry: Math.abs(minorRadius),
    rotation: vecAngle(vecSub(axisPoint, center)),
    start: 0,
    sweep: 2 * Math.PI,
  };
}
