// Polylines with bulges (DXF): a bulge is tan(sweep / 4) of the arc from a
// vertex to the next, positive counter-clockwise.
import type { Arc2D, Curve2D, PolyCurveSegment } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';

const bulgeTolerance = 1e-12;

/** The arc from a to b with the given bulge (non-zero). */
export function bulgeArc(a: Vec2, b: Vec2, bulge: number): Arc2D {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const d = Math.hypot(dx, dy);
  const sweep = 4 * Math.atan(bulge);
  const radius = (d * (1 + bulge * bulge)) / (4 * Math.abs(bulge));
  const dist = Math.sign(bulge) * radius - (bulge * d) / 2;
  const nx = -dy / d;
  const ny = dx / d;
  const center: Vec2 = [(a[0] + b[0]) / 2 + nx * dist, (a[1] + b[1]) / 2 + ny * dist];
  return { type: 'arc', center, radius, start: Math.atan2(a[1] - center[1], a[0] - center[0]), sweep };
}

/**
 * The curve through the points, bulges[i] belonging to the segment that starts
 * at point i. Null for fewer than two points (or when every segment has no
 * length). Without any bulge the result is a polyline whose closed form
 * repeats the first point at the end.
 */
export function polylineFromBulges(points: readonly Vec2[], bulges: readonly number[], closed: boolean): Curve2D | null {
  if (points.length < 2) return null;
  const n = points.length;
  const count = closed ? n : n - 1;
  const bulgeOf = (i: number) => bulges[i] ?? 0;
  let anyBulge = false;
  for (let i = 0; i < count; i++) if (Math.abs(bulgeOf(i)) > bulgeTolerance) anyBulge = true;
  if (!anyBulge) {
    const pts: Vec2[] = points.map((p) => [p[0], p[1]]);
    // A closed polyline of the document does not repeat its first point: the flag closes it, and a
    // repeated point would be a zero-length side that offsets and contours trip over.
    if (closed && pts.length > 2 && Math.hypot(pts[n - 1][0] - pts[0][0], pts[n - 1][1] - pts[0][1]) < bulgeTolerance) {
      pts.pop();
    }
    return { type: 'polyline', points: pts, closed };
  }
  const segments: PolyCurveSegment[] = [];
  for (let i = 0; i < count; i++) {
    const a = points[i];
    const b = points[(i + 1) % n];
    if (Math.hypot(b[0] - a[0], b[1] - a[1]) < bulgeTolerance) continue;
    const bulge = bulgeOf(i);
    segments.push(
      Math.abs(bulge) > bulgeTolerance ? bulgeArc(a, b, bulge) : { type: 'line', a: [a[0], a[1]], b: [b[0], b[1]] },
    );
  }
  if (segments.length === 0) return null;
  return segments.length === 1 ? segments[0] : { type: 'polycurve', segments };
}
