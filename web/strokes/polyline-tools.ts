// Plain polyline helpers of stroke fitting: even resampling, Ramer–Douglas–Peucker
// simplification and the closedness test. Pressure values are ignored.

import { pointSegmentDistance } from '../geometry/polygon';
import type { Vec2 } from '../geometry/vec';
import { polylineLength, type PlanarPoint } from './stroke-point';

function xy(p: PlanarPoint): Vec2 {
  return [p[0], p[1]];
}

/** Points closer than this to their predecessor are the same point (mm). */
const duplicateDistance = 1e-9;

/** The points without consecutive repeats, as plain plane points. */
export function dropRepeatedPoints(points: readonly PlanarPoint[]): Vec2[] {
  const out: Vec2[] = [];
  for (const p of points) {
    const last = out[out.length - 1];
    if (!last || Math.hypot(p[0] - last[0], p[1] - last[1]) > duplicateDistance) out.push(xy(p));
  }
  return out;
}

/**
 * Points every spacing mm of arc length, starting at the first point; the last
 * input point ends the result (it replaces a placed point closer than 0.3·spacing,
 * but never the first point). A spacing that is not a positive number returns the
 * points unchanged.
 */
export function resamplePolyline(points: readonly PlanarPoint[], spacing: number): Vec2[] {
  if (points.length < 2 || !(spacing > 0) || !Number.isFinite(spacing)) return points.map(xy);
  const out: Vec2[] = [xy(points[0])];
  let carried = 0;
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    const len = Math.hypot(b[0] - a[0], b[1] - a[1]);
    let used = 0;
    while (carried + (len - used) >= spacing) {
      used += spacing - carried;
      carried = 0;
      const f = used / len;
      out.push([a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f]);
    }
    carried += len - used;
  }
  const end = xy(points[points.length - 1]);
  const lastPlaced = out[out.length - 1];
  if (out.length === 1 || Math.hypot(end[0] - lastPlaced[0], end[1] - lastPlaced[1]) > 0.3 * spacing) out.push(end);
  else out[out.length - 1] = end;
  return out;
}

/** Ramer–Douglas–Peucker: keeps the ends and every point farther than tol from the chord of its range. */
export function simplifyPolyline(points: readonly PlanarPoint[], tol: number): Vec2[] {
  const n = points.length;
  if (n < 3) return points.map(xy);
  const keep = new Uint8Array(n);
  keep[0] = 1;
  keep[n - 1] = 1;
  // An explicit stack: long strokes would nest recursion deeply.
  const stack: number[] = [0, n - 1];
  while (stack.length > 0) {
    const hi = stack.pop() as number;
    const lo = stack.pop() as number;
    let best = -1;
    let bestDist = -1;
    for (let i = lo + 1; i < hi; i++) {
      const d = pointSegmentDistance(points[i], points[lo], points[hi]);
      if (d > bestDist) {
        bestDist = d;
        best = i;
      }
    }
    if (best >= 0 && bestDist > tol) {
      keep[best] = 1;
      stack.push(lo, best, best, hi);
    }
  }
  const out: Vec2[] = [];
  for (let i = 0; i < n; i++) if (keep[i]) out.push(xy(points[i]));
  return out;
}

/** A stroke whose ends lie closer than fraction of its length (at least 4 points). */
export function isClosedStroke(points: readonly PlanarPoint[], fraction = 0.08): boolean {
  if (points.length < 4) return false;
  const length = polylineLength(points);
  const first = points[0];
  const last = points[points.length - 1];
  return length > 0 && Math.hypot(last[0] - first[0], last[1] - first[1]) < Math.max(fraction * length, 1e-9);
}
