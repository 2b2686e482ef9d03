// Plain helpers on polygons given as point lists and on their edges (x and y of each point;
// further coordinates are ignored). A polygon's closing edge from its last point back to the
// first is always implied.
import type { Vec2 } from './vec';

/** Signed area by the shoelace sum: positive for counter-clockwise point order (x right, y up). */
export function polygonSignedArea(points: readonly (readonly number[])[]): number {
  let sum = 0;
  for (let i = 0, n = points.length; i < n; i++) {
    const p = points[i];
    const q = points[(i + 1) % n];
    sum += p[0] * q[1] - q[0] * p[1];
  }
  return sum / 2;
}

/** Even-odd ray test; points exactly on an edge have no fixed answer. */
export function pointInPolygon(p: Vec2, polygon: readonly Vec2[]): boolean {
  let inside = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const [xi, yi] = polygon[i];
    const [xj, yj] = polygon[j];
    if (yi > p[1] !== yj > p[1] && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

const orient = (a: Vec2, b: Vec2, c: Vec2): number => (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);

/**
 * Whether the segments a–b and c–d cross properly: each has the other's ends strictly on
 * opposite sides. Touching ends and collinear overlaps do not count. The signs are compared
 * one by one rather than by a product, which could underflow to zero on tiny segments.
 */
export function segmentsCross(a: Vec2, b: Vec2, c: Vec2, d: Vec2): boolean {
  const d1 = orient(a, b, c);
  const d2 = orient(a, b, d);
  const d3 = orient(c, d, a);
  const d4 = orient(c, d, b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

/** Distance from p to the segment a–b: to the foot of the perpendicular, clamped to the ends. */
export function pointSegmentDistance(p: readonly number[], a: readonly number[], b: readonly number[]): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  const t = len2 > 0 ? Math.min(1, Math.max(0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2)) : 0;
  return Math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}
