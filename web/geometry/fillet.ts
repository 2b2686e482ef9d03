// Fillets and chamfers between two lines or arcs: the two curves trimmed or
// extended to the connection and the connecting arc or line.
import { closestPointOnCurve } from './closest';
import type { Arc2D, Curve2D, Line2D } from './curve';
import { curvePointAt } from './curve';
import { CurveEditError, curveEditMessages } from './curve-edit-error';
import { arcParamAt, circleIntersections, intersectLineArc, intersectLines } from './intersect';
import { offsetSide, shortSweep } from './offset';
import { subCurve } from './pieces';
import type { Vec2 } from './vec';
import { vecDist, vecNormalize, vecPerp } from './vec';

export interface FilletResult {
  first: Curve2D;
  second: Curve2D;
  /** The connecting arc or line; null for a sharp corner. */
  bridge: Curve2D | null;
}

type LineOrArc = Line2D | Arc2D;
/** A line taken as infinite, or a full circle. */
type Carrier = { type: 'line'; a: Vec2; b: Vec2 } | { type: 'circle'; center: Vec2; radius: number };

function requireLinesOrArcs(c1: Curve2D, c2: Curve2D): [LineOrArc, LineOrArc] {
  const ok = (c: Curve2D): c is LineOrArc => c.type === 'line' || c.type === 'arc';
  if (!ok(c1) || !ok(c2)) throw new CurveEditError(curveEditMessages.linesAndArcsOnly);
  return [c1, c2];
}

function carrierOf(c: LineOrArc): Carrier {
  return c.type === 'line' ? c : { type: 'circle', center: c.center, radius: c.radius };
}

/** A line shifted along its left normal by d; an arc as the full circle of radius |r − d·sign(sweep)|. */
function offsetFull(c: LineOrArc, d: number): Carrier {
  if (c.type === 'line') {
    const n = vecPerp(vecNormalize([c.b[0] - c.a[0], c.b[1] - c.a[1]]));
    return { type: 'line', a: [c.a[0] + n[0] * d, c.a[1] + n[1] * d], b: [c.b[0] + n[0] * d, c.b[1] + n[1] * d] };
  }
  return { type: 'circle', center: c.center, radius: Math.abs(c.radius - d * (c.sweep < 0 ? -1 : 1)) };
}

function fullArc(c: { center: Vec2; radius: number }): Arc2D {
  return { type: 'arc', center: c.center, radius: c.radius, start: 0, sweep: 2 * Math.PI };
}

/** Meeting points of two carriers: lines as infinite lines, circles as full circles. */
function meetingPoints(p: Carrier, q: Carrier): Vec2[] {
  if (p.type === 'line' && q.type === 'line') {
    const hit = intersectLines(p, q, true);
    return hit ? [curvePointAt(p, hit[0])] : [];
  }
  if (p.type === 'line' && q.type === 'circle') return intersectLineArc(p, fullArc(q), true, true).map(([t]) => curvePointAt(p, t));
  if (p.type === 'circle' && q.type === 'line') return meetingPoints(q, p);
  if (p.type === 'circle' && q.type === 'circle') return circleIntersections(p.center, p.radius, q.center, q.radius);
  return [];
}

/** Where the two curves (as infinite lines and full circles) meet nearest the middle of the picks. */
export function cornerPoint(A: LineOrArc, B: LineOrArc, pick1: Vec2, pick2: Vec2): Vec2 {
  const points = meetingPoints(carrierOf(A), carrierOf(B));
  if (points.length === 0) throw new CurveEditError(curveEditMessages.noMeeting);
  const mid: Vec2 = [(pick1[0] + pick2[0]) / 2, (pick1[1] + pick2[1]) / 2];
  return nearest(points, (p) => vecDist(p, mid));
}

function nearest(points: Vec2[], cost: (p: Vec2) => number): Vec2 {
  let best = points[0];
  let bestCost = cost(best);
  for (const p of points.slice(1)) {
    const c = cost(p);
    if (c < bestCost) {
      best = p;
      bestCost = c;
    }
  }
  return best;
}

/** The foot of u on the infinite line, or the point of the arc's full circle towards u. */
function footOnCurve(c: LineOrArc, u: Vec2): Vec2 {
  if (c.type === 'line') {
    const d: Vec2 = [c.b[0] - c.a[0], c.b[1] - c.a[1]];
    const len2 = d[0] * d[0] + d[1] * d[1];
    const t = len2 > 0 ? ((u[0] - c.a[0]) * d[0] + (u[1] - c.a[1]) * d[1]) / len2 : 0;
    return [c.a[0] + d[0] * t, c.a[1] + d[1] * t];
  }
  const dir = vecNormalize([u[0] - c.center[0], u[1] - c.center[1]]);
  return [c.center[0] + dir[0] * c.radius, c.center[1] + dir[1] * c.radius];
}

/**
 * The part of a line or arc on the pick's side of point, extended when point
 * lies beyond the curve.
 */
export function trimAtPoint(curve: LineOrArc, point: Vec2, pick: Vec2): Curve2D {
  if (curve.type === 'line') {
    const d: Vec2 = [curve.b[0] - curve.a[0], curve.b[1] - curve.a[1]];
    const along = (p: Vec2) => (p[0] - curve.a[0]) * d[0] + (p[1] - curve.a[1]) * d[1];
    return along(pick) < along(point)
      ? { type: 'line', a: curve.a, b: [point[0], point[1]] }
      : { type: 'line', a: [point[0], point[1]], b: curve.b };
  }
  const r = closestPointOnCurve(curve, pick).t;
  const i = arcParamAt(curve, Math.atan2(point[1] - curve.center[1], point[0] - curve.center[0]), true) as number;
  const F = curve.sweep === 0 ? Infinity : (2 * Math.PI) / Math.abs(curve.sweep);
  const a = i - F;
  const o = i <= 1 + 1e-9 || i - 1 < -a ? i : a;
  return r < o ? subCurve(curve, 0, o) : subCurve(curve, o, 1);
}

function sharpCorner(c1: LineOrArc, pick1: Vec2, c2: LineOrArc, pick2: Vec2): FilletResult {
  const corner = cornerPoint(c1, c2, pick1, pick2);
  return { first: trimAtPoint(c1, corner, pick1), second: trimAtPoint(c2, corner, pick2), bridge: null };
}

/** A fillet arc of the given radius between two lines or arcs; radius 0 gives a sharp corner. */
export function filletCurves(c1: Curve2D, pick1: Vec2, c2: Curve2D, pick2: Vec2, radius: number): FilletResult {
  const [a, b] = requireLinesOrArcs(c1, c2);
  if (radius <= 1e-9) return sharpCorner(a, pick1, b, pick2);
  const o1 = offsetFull(a, offsetSide(a, pick2) * radius);
  const o2 = offsetFull(b, offsetSide(b, pick1) * radius);
  const centres = meetingPoints(o1, o2);
  if (centres.length === 0) throw new CurveEditError(curveEditMessages.filletImpossible);
  const u = nearest(centres, (p) => vecDist(p, pick1) + vecDist(p, pick2));
  const foot1 = footOnCurve(a, u);
  const foot2 = footOnCurve(b, u);
  const start = Math.atan2(foot1[1] - u[1], foot1[0] - u[0]);
  const end = Math.atan2(foot2[1] - u[1], foot2[0] - u[0]);
  return {
    first: trimAtPoint(a, foot1, pick1),
    second: trimAtPoint(b, foot2, pick2),
    bridge: { type: 'arc', center: u, radius, start, sweep: shortSweep(start, end) },
  };
}

/** A chamfer d1 along the first line and d2 along the second from their corner; both 0 give a sharp corner. */
export function chamferLines(c1: Curve2D, pick1: Vec2, c2: Curve2D, pick2: Vec2, d1: number, d2: number): FilletResult {
  const [a, b] = requireLinesOrArcs(c1, c2);
  if (a.type !== 'line' || b.type !== 'line') throw new CurveEditError(curveEditMessages.chamferLinesOnly);
  const c = cornerPoint(a, b, pick1, pick2);
  const towardsPick = (l: Line2D, pick: Vec2): Vec2 => {
    const dir = vecNormalize([l.b[0] - l.a[0], l.b[1] - l.a[1]]);
    return (pick[0] - c[0]) * dir[0] + (pick[1] - c[1]) * dir[1] < 0 ? [-dir[0], -dir[1]] : dir;
  };
  if (d1 <= 1e-9 && d2 <= 1e-9) return sharpCorner(a, pick1, b, pick2);
  const e1 = towardsPick(a, pick1);
  const e2 = towardsPick(b, pick2);
  const u: Vec2 = [c[0] + e1[0] * d1, c[1] + e1[1] * d1];
  const w: Vec2 = [c[0] + e2[0] * d2, c[1] + e2[1] * d2];
  return { first: trimAtPoint(a, u, pick1), second: trimAtPoint(b, w, pick2), bridge: { type: 'line', a: u, b: w } };
}
