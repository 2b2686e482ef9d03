// Trimming a curve against cutting curves and extending it to boundaries.
import { closestPointOnCurve } from './closest';
import type { Curve2D, PolyCurveSegment } from './curve';
import { curveDomain, curveEnd, curveStart, curveTangentAt, isCurveClosed } from './curve';
import { intersectCurves } from './intersect';
import { curveSegments, reverseCurve, subCurve, subCurveWrapped } from './pieces';
import { simplifyCurve } from './simplify';
import type { Vec2 } from './vec';
import { vecDist } from './vec';

/**
 * Removes the piece of the curve between the cuts around pick and returns
 * what remains (one or two pieces), or null when nothing cuts it there.
 * Cutters must be in the curve's plane coordinates (see `curveToPlane`).
 */
export function trimCurve(curve: Curve2D, cutters: Curve2D[], pick: Vec2): Curve2D[] | null {
  const [start, end] = curveDomain(curve);
  const raw: number[] = [];
  for (const cutter of cutters) for (const hit of intersectCurves(curve, cutter)) raw.push(hit.t1);
  raw.sort((a, b) => a - b);
  let cuts = raw.filter((t, i) => i === 0 || t - raw[i - 1] > 1e-9);
  const closed = isCurveClosed(curve);
  if (closed) {
    if (cuts.some((t) => t < start + 1e-9)) cuts = cuts.filter((t) => t <= end - 1e-9);
  } else {
    cuts = cuts.filter((t) => t > start + 1e-9 && t < end - 1e-9);
  }
  const s = closestPointOnCurve(curve, pick).t;

  if (!closed) {
    if (cuts.length === 0) return null;
    const bounds = [start, ...cuts, end];
    let k = 0;
    while (k < bounds.length - 2 && bounds[k + 1] < s) k++;
    const out: Curve2D[] = [];
    if (k > 0) out.push(simplifyCurve(subCurve(curve, start, bounds[k])));
    if (k + 1 < bounds.length - 1) out.push(simplifyCurve(subCurve(curve, bounds[k + 1], end)));
    return out;
  }

  if (cuts.length < 2) return null;
  let removed: [number, number] | null = null;
  for (let k = 0; k + 1 < cuts.length; k++) {
    if (cuts[k] <= s && s <= cuts[k + 1]) removed = [cuts[k], cuts[k + 1]];
  }
  const [r0, r1] = removed ?? [cuts[cuts.length - 1], cuts[0]];
  return [simplifyCurve(subCurveWrapped(curve, r1, r0))];
}

/** Length of the straight extension ray (mm). */
const rayLength = 1_000_000;

/**
 * The curve lengthened at the end nearer to pick up to the first boundary it
 * meets, or null (closed curve, full-turn arc, no boundary ahead).
 * Boundaries must be in the curve's plane coordinates.
 */
export function extendCurve(curve: Curve2D, boundaries: Curve2D[], pick: Vec2): Curve2D | null {
  if (isCurveClosed(curve)) return null;
  if (vecDist(pick, curveStart(curve)) < vecDist(pick, curveEnd(curve))) {
    const r = extendEnd(reverseCurve(curve), boundaries);
    return r ? reverseCurve(r) : null;
  }
  return extendEnd(curve, boundaries);
}

function extendEnd(curve: Curve2D, boundaries: Curve2D[]): Curve2D | null {
  const segments = curveSegments(curve);
  const last = segments[segments.length - 1];
  const endPoint = curveEnd(curve);
  let ray: PolyCurveSegment;
  if (last.type === 'arc') {
    const rest = 2 * Math.PI - Math.abs(last.sweep) - 1e-6;
    if (!(rest > 1e-6)) return null;
    ray = { type: 'arc', center: last.center, radius: last.radius, start: last.start + last.sweep, sweep: (last.sweep < 0 ? -1 : 1) * rest };
  } else {
    const [, t1] = curveDomain(last);
    const d = curveTangentAt(last, t1);
    ray = { type: 'line', a: endPoint, b: [endPoint[0] + d[0] * rayLength, endPoint[1] + d[1] * rayLength] };
  }
  let best: { t: number; point: Vec2 } | null = null;
  for (const b of boundaries) {
    for (const hit of intersectCurves(ray, b)) {
      if (vecDist(hit.point, endPoint) <= 1e-7) continue;
      if (!best || hit.t1 < best.t) best = { t: hit.t1, point: hit.point };
    }
  }
  if (!best) return null;
  let extended: PolyCurveSegment[];
  if (last.type === 'line') {
    extended = [...segments.slice(0, -1), { type: 'line', a: last.a, b: best.point }];
  } else if (last.type === 'arc' && ray.type === 'arc') {
    extended = [...segments.slice(0, -1), { ...last, sweep: last.sweep + ray.sweep * best.t }];
  } else {
    extended = [...segments, { type: 'line', a: endPoint, b: best.point }];
  }
  if (extended.length === 1) return extended[0];
  return simplifyCurve({ type: 'polycurve', segments: extended });
}
