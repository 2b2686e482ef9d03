// Rounding or chamfering every corner of a polyline at once.
import type { Curve2D, Polyline2D, PolyCurveSegment } from './curve';
import { CurveEditError, curveEditMessages } from './curve-edit-error';
import { shortSweep } from './offset';
import { simplifyCurve } from './simplify';
import type { Vec2 } from './vec';
import { vecDist, vecNormalize } from './vec';

interface Corner {
  m: Vec2;
  h: Vec2;
  bridge: PolyCurveSegment;
}

/**
 * Every corner of the polyline (all points of a closed one, the inner points
 * of an open one) rounded with radius r, or cut by a chamfer of setback r.
 * Throws a CurveEditError when a setback exceeds half an adjacent edge. A
 * radius of zero or less leaves the polyline as it is.
 */
export function roundPolylineCorners(polyline: Polyline2D, r: number, chamfer = false): Curve2D {
  const pts = polyline.points;
  const n = pts.length;
  if (!(r > 1e-9)) return polyline;
  const corners: (Corner | null)[] = pts.map(() => null);
  const first = polyline.closed ? 0 : 1;
  const last = polyline.closed ? n - 1 : n - 2;
  for (let i = first; i <= last; i++) {
    const a = pts[i];
    const o = pts[(i - 1 + n) % n];
    const c = pts[(i + 1) % n];
    const l = vecNormalize([o[0] - a[0], o[1] - a[1]]);
    const u = vecNormalize([c[0] - a[0], c[1] - a[1]]);
    const f = Math.acos(Math.min(1, Math.max(-1, l[0] * u[0] + l[1] * u[1])));
    if (f > Math.PI - 1e-6 || f < 1e-6) continue;
    const p = chamfer ? r : r / Math.tan(f / 2);
    if (p > vecDist(a, o) / 2 + 1e-9 || p > vecDist(a, c) / 2 + 1e-9) {
      throw new CurveEditError(curveEditMessages.cornerRadiusTooLarge);
    }
    const m: Vec2 = [a[0] + l[0] * p, a[1] + l[1] * p];
    const h: Vec2 = [a[0] + u[0] * p, a[1] + u[1] * p];
    let bridge: PolyCurveSegment;
    if (chamfer) {
      bridge = { type: 'line', a: m, b: h };
    } else {
      const bis = vecNormalize([l[0] + u[0], l[1] + u[1]]);
      const d = r / Math.sin(f / 2);
      const centre: Vec2 = [a[0] + bis[0] * d, a[1] + bis[1] * d];
      const start = Math.atan2(m[1] - centre[1], m[0] - centre[0]);
      const end = Math.atan2(h[1] - centre[1], h[0] - centre[0]);
      bridge = { type: 'arc', center: centre, radius: r, start, sweep: shortSweep(start, end) };
    }
    corners[i] = { m, h, bridge };
  }
  const segments: PolyCurveSegment[] = [];
  const edges = polyline.closed ? n : n - 1;
  for (let t = 0; t < edges; t++) {
    const next = (t + 1) % n;
    const from = corners[t]?.h ?? pts[t];
    const to = corners[next]?.m ?? pts[next];
    if (vecDist(from, to) > 1e-9) segments.push({ type: 'line', a: [from[0], from[1]], b: [to[0], to[1]] });
    const bridge = corners[next]?.bridge;
    if (bridge) segments.push(bridge);
  }
  if (segments.length === 0) return polyline;
  if (segments.length === 1) return segments[0];
  return simplifyCurve({ type: 'polycurve', segments });
}
