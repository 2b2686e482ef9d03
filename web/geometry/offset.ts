// Offsetting curves sideways: exact for lines and circular arcs, by an
// interpolated NURBS for ellipses and NURBS, and segment by segment with
// sharp or round corners for polylines and polycurves.
import { closestPointOnCurve } from './closest';
import type { Arc2D, Curve2D, Line2D, PolyCurveSegment } from './curve';
import { curveDerivativeAt, curveDomain, curvePointAt, curveTangentAt, isCurveClosed } from './curve';
import { arcParamAt, circleIntersections, intersectLineArc, intersectLines } from './intersect';
import { interpolateNurbs } from './nurbs';
import { curveSegments } from './pieces';
import { simplifyCurve } from './simplify';
import type { Vec2 } from './vec';
import { vecCross, vecDist, vecLength, vecNormalize, vecPerp } from './vec';

export type OffsetJoin = 'sharp' | 'round';

/** The sign of the offset distance that moves the curve towards p (positive = left of the direction of travel). */
export function offsetSide(curve: Curve2D, p: Vec2): 1 | -1 {
  const n = closestPointOnCurve(curve, p);
  if (curve.type === 'circle' || (curve.type === 'arc' && n.dist > 1e-9)) {
    const inside = vecDist(p, curve.center) < curve.radius;
    const ccw = curve.type === 'circle' || curve.sweep > 0;
    return inside === ccw ? 1 : -1;
  }
  const t = curveTangentAt(curve, n.t);
  return vecCross(t, [p[0] - n.point[0], p[1] - n.point[1]]) >= 0 ? 1 : -1;
}

function sweepSign(arc: Arc2D): number {
  return arc.sweep < 0 ? -1 : 1;
}

/** One segment offset on its own, or null when it vanishes. */
function offsetSegment(s: PolyCurveSegment, dist: number): PolyCurveSegment | null {
  switch (s.type) {
    case 'line': {
      const n = vecPerp(vecNormalize([s.b[0] - s.a[0], s.b[1] - s.a[1]]));
      return { type: 'line', a: [s.a[0] + n[0] * dist, s.a[1] + n[1] * dist], b: [s.b[0] + n[0] * dist, s.b[1] + n[1] * dist] };
    }
    case 'arc': {
      const radius = s.radius - dist * sweepSign(s);
      return radius > 1e-9 ? { ...s, center: [s.center[0], s.center[1]], radius } : null;
    }
    case 'circle': {
      const radius = s.radius - dist;
      return radius > 1e-9 ? { type: 'circle', center: [s.center[0], s.center[1]], radius } : null;
    }
    case 'ellipse':
    case 'nurbs':
      return offsetSampled(s, dist);
    case 'polyline':
      return null;
  }
}

/** 97 offset points evenly over the domain, interpolated by a cubic NURBS. */
export function offsetSampled(c: Curve2D, dist: number): PolyCurveSegment | null {
  const [t0, t1] = curveDomain(c);
  const pts: Vec2[] = [];
  for (let i = 0; i <= 96; i++) {
    const t = t0 + ((t1 - t0) * i) / 96;
    const d = curveDerivativeAt(c, t);
    const len = vecLength(d);
    if (len < 1e-12) continue;
    const p = curvePointAt(c, t);
    pts.push([p[0] - (d[1] / len) * dist, p[1] + (d[0] / len) * dist]);
  }
  if (pts.length < 2) return null;
  return interpolateNurbs(pts, 3);
}

/** The curve moved sideways by dist (positive = to the left), or null when it vanishes. */
export function offsetCurve(curve: Curve2D, dist: number, join: OffsetJoin = 'sharp'): Curve2D | null {
  if (Math.abs(dist) < 1e-12) return curve;
  if (curve.type === 'polyline' || curve.type === 'polycurve') {
    return offsetChain(curveSegments(curve), dist, join, isCurveClosed(curve));
  }
  return offsetSegment(curve, dist);
}

interface Joint {
  cut?: Vec2;
  arc?: Arc2D;
}

/** Offsets a chain of segments and joins the pieces at every corner. */
export function offsetChain(segments: PolyCurveSegment[], dist: number, join: OffsetJoin, closed: boolean): Curve2D | null {
  const pieces: PolyCurveSegment[] = [];
  for (const s of segments) {
    const o = offsetSegment(s, dist);
    if (!o) return null;
    pieces.push(o);
  }
  const n = pieces.length;
  const joints: (Joint | null)[] = [];
  for (let i = 0; i < n; i++) {
    if (!closed && i === n - 1) {
      joints.push(null);
      continue;
    }
    const j = (i + 1) % n;
    const corner = curvePointAt(segments[i], curveDomain(segments[i])[1]);
    joints.push(cornerJoin(pieces[i], pieces[j], corner, dist, join, segments[i], segments[j]));
  }
  const out: PolyCurveSegment[] = [];
  for (let i = 0; i < n; i++) {
    let piece = pieces[i];
    const before = i > 0 ? joints[i - 1] : closed ? joints[n - 1] : null;
    if (before?.cut) piece = trimToPoint(piece, before.cut, 'start');
    const after = joints[i];
    if (after?.cut) piece = trimToPoint(piece, after.cut, 'end');
    out.push(piece);
    if (after?.arc) out.push(after.arc);
  }
  if (out.length === 1) return out[0];
  return simplifyCurve({ type: 'polycurve', segments: out });
}

function endPoint(c: PolyCurveSegment): Vec2 {
  return curvePointAt(c, curveDomain(c)[1]);
}

function startPoint(c: PolyCurveSegment): Vec2 {
  return curvePointAt(c, curveDomain(c)[0]);
}

/** Angle difference brought into [−π, π]. */
export function shortSweep(from: number, to: number): number {
  let d = to - from;
  while (d > Math.PI) d -= 2 * Math.PI;
  while (d < -Math.PI) d += 2 * Math.PI;
  return d;
}

/**
 * How two offset pieces meet at a corner of the uncut curve: a cut point, a
 * connecting arc (round join at an outer corner), or nothing.
 */
export function cornerJoin(
  A: PolyCurveSegment,
  B: PolyCurveSegment,
  corner: Vec2,
  dist: number,
  join: OffsetJoin,
  segA: PolyCurveSegment,
  segB: PolyCurveSegment,
): Joint | null {
  const aEnd = endPoint(A);
  const bStart = startPoint(B);
  if (vecDist(aEnd, bStart) <= 1e-9) return null;
  const tA = curveTangentAt(segA, curveDomain(segA)[1]);
  const tB = curveTangentAt(segB, curveDomain(segB)[0]);
  const outer = vecCross(tA, tB) * dist < 0;
  if (join === 'round' && outer) {
    const start = Math.atan2(aEnd[1] - corner[1], aEnd[0] - corner[0]);
    const end = Math.atan2(bStart[1] - corner[1], bStart[0] - corner[0]);
    return { arc: { type: 'arc', center: [corner[0], corner[1]], radius: Math.abs(dist), start, sweep: shortSweep(start, end) } };
  }
  const cut = extensionPoint(A, B, corner);
  return cut ? { cut } : null;
}

function fullCircleOf(a: Arc2D): Arc2D {
  return { type: 'arc', center: a.center, radius: a.radius, start: 0, sweep: 2 * Math.PI };
}

/** Where two pieces meet when extended (lines as infinite lines, arcs as full circles): the candidate nearest the corner. */
export function extensionPoint(A: PolyCurveSegment, B: PolyCurveSegment, corner: Vec2): Vec2 | null {
  const candidates: Vec2[] = [];
  const lineArc = (l: Line2D, a: Arc2D) => {
    for (const [t] of intersectLineArc(l, fullCircleOf(a), true, true)) candidates.push(curvePointAt(l, t));
  };
  if (A.type === 'line' && B.type === 'line') {
    const hit = intersectLines(A, B, true);
    if (hit) candidates.push(curvePointAt(A, hit[0]));
  } else if (A.type === 'line' && B.type === 'arc') {
    lineArc(A, B);
  } else if (A.type === 'arc' && B.type === 'line') {
    lineArc(B, A);
  } else if (A.type === 'arc' && B.type === 'arc') {
    candidates.push(...circleIntersections(A.center, A.radius, B.center, B.radius));
  }
  let best: Vec2 | null = null;
  let bestDist = Infinity;
  for (const c of candidates) {
    const d = vecDist(c, corner);
    if (d < bestDist) {
      best = c;
      bestDist = d;
    }
  }
  return best;
}

/**
 * A line or arc trimmed or extended so that one end lies at point; an arc end
 * moves to whichever reading of the point on its circle lies nearer the old end.
 */
export function trimToPoint(piece: PolyCurveSegment, point: Vec2, which: 'start' | 'end'): PolyCurveSegment {
  if (piece.type === 'line') {
    return which === 'start' ? { type: 'line', a: [point[0], point[1]], b: piece.b } : { type: 'line', a: piece.a, b: [point[0], point[1]] };
  }
  if (piece.type !== 'arc' || piece.sweep === 0) return piece;
  const i = arcParamAt(piece, Math.atan2(point[1] - piece.center[1], point[0] - piece.center[0]), true) as number;
  const F = (2 * Math.PI) / Math.abs(piece.sweep);
  if (which === 'end') {
    const t = Math.abs(i - 1) <= Math.abs(i - F - 1) ? i : i - F;
    return { ...piece, sweep: piece.sweep * t };
  }
  const o = Math.abs(i) <= Math.abs(i - F) ? i : i - F;
  return { ...piece, start: piece.start + piece.sweep * o, sweep: piece.sweep * (1 - o) };
}
