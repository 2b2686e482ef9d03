// Contour paths of lines and circular arcs, as the machining and modelling
// code chain, measure, flatten and restart them.
import type { Vec2 } from './vec';
import { vecDist } from './vec';
import { polygonSignedArea } from './polygon';

export type ContourSegment =
  | { type: 'line'; a: Vec2; b: Vec2 }
  | { type: 'arc'; a: Vec2; b: Vec2; /** centre */ c: Vec2; /** true = clockwise */ cw: boolean };

export type ContourArc = Extract<ContourSegment, { type: 'arc' }>;

export interface ContourPath {
  segs: ContourSegment[];
  closed: boolean;
}

/** Two contour points match when both coordinates differ by at most this (mm). */
export const contourTolerance = 1e-4;

export function pointsMatch(p: Vec2, q: Vec2, tol = contourTolerance): boolean {
  return Math.abs(p[0] - q[0]) <= tol && Math.abs(p[1] - q[1]) <= tol;
}

/** Positive sweep of an arc segment in its own direction; coinciding ends give a full turn. */
export function arcSegmentSweep(arc: ContourArc): number {
  const ta = Math.atan2(arc.a[1] - arc.c[1], arc.a[0] - arc.c[0]);
  const tb = Math.atan2(arc.b[1] - arc.c[1], arc.b[0] - arc.c[0]);
  let r = arc.cw ? ta - tb : tb - ta;
  while (r <= 1e-9) r += 2 * Math.PI;
  while (r > 2 * Math.PI + 1e-9) r -= 2 * Math.PI;
  return r;
}

export function segmentLength(seg: ContourSegment): number {
  if (seg.type === 'line') return vecDist(seg.a, seg.b);
  return vecDist(seg.a, seg.c) * arcSegmentSweep(seg);
}

export function pathLength(path: ContourPath): number {
  return path.segs.reduce((sum, s) => sum + segmentLength(s), 0);
}

/** The point at fraction f of the segment. */
export function segmentPointAt(seg: ContourSegment, f: number): Vec2 {
  if (seg.type === 'line') return [seg.a[0] + (seg.b[0] - seg.a[0]) * f, seg.a[1] + (seg.b[1] - seg.a[1]) * f];
  const angle = (seg.cw ? -1 : 1) * arcSegmentSweep(seg) * f;
  const x = seg.a[0] - seg.c[0];
  const y = seg.a[1] - seg.c[1];
  const cs = Math.cos(angle);
  const sn = Math.sin(angle);
  return [seg.c[0] + cs * x - sn * y, seg.c[1] + sn * x + cs * y];
}

/** The part of the segment between fractions f0 and f1. */
export function subSegment(seg: ContourSegment, f0: number, f1: number): ContourSegment {
  const a = segmentPointAt(seg, f0);
  const b = f1 >= 1 ? [seg.b[0], seg.b[1]] as Vec2 : segmentPointAt(seg, f1);
  return seg.type === 'line' ? { type: 'line', a, b } : { type: 'arc', a, b, c: seg.c, cw: seg.cw };
}

/** Points of an arc segment after a up to b (the last exactly b), chord error within tol. */
export function flattenArcSegment(arc: ContourArc, tol = 0.01): Vec2[] {
  const r = vecDist(arc.a, arc.c);
  const sweep = arcSegmentSweep(arc);
  const step = r > tol ? 2 * Math.acos(Math.max(-1, 1 - tol / r)) : sweep;
  const n = Math.max(1, Math.ceil(sweep / Math.max(step, 0.001)));
  const pts: Vec2[] = [];
  for (let i = 1; i < n; i++) pts.push(segmentPointAt(arc, i / n));
  pts.push([arc.b[0], arc.b[1]]);
  return pts;
}

/** Signed area of the path's polygon (arcs flattened at 0.05 mm), counter-clockwise positive. */
export function pathSignedArea(path: ContourPath): number {
  if (path.segs.length === 0) return 0;
  const pts: Vec2[] = [path.segs[0].a];
  for (const s of path.segs) {
    if (s.type === 'line') pts.push(s.b);
    else pts.push(...flattenArcSegment(s, 0.05));
  }
  return polygonSignedArea(pts);
}

export function reverseSegment(seg: ContourSegment): ContourSegment {
  if (seg.type === 'line') return { type: 'line', a: seg.b, b: seg.a };
  return { type: 'arc', a: seg.b, b: seg.a, c: seg.c, cw: !seg.cw };
}

export function reversePath(path: ContourPath): ContourPath {
  return { segs: path.segs.slice().reverse().map(reverseSegment), closed: path.closed };
}

export function pathStart(path: ContourPath): Vec2 {
  return path.segs[0].a;
}

export function pathEnd(path: ContourPath): Vec2 {
  return path.segs[path.segs.length - 1].b;
}

/** Chains segments end to end into paths, reversing them where needed. */
export function chainSegments(segs: ContourSegment[], tol = 0.001): ContourPath[] {
  const remaining = segs.slice();
  const paths: ContourPath[] = [];
  while (remaining.length > 0) {
    const path: ContourSegment[] = [remaining.shift() as ContourSegment];
    for (;;) {
      const start = path[0].a;
      const end = path[path.length - 1].b;
      if (path.length > 1 && pointsMatch(end, start, tol)) break;
      let found = false;
      for (let i = 0; i < remaining.length; i++) {
        const s = remaining[i];
        if (pointsMatch(s.a, end, tol)) path.push(s);
        else if (pointsMatch(s.b, end, tol)) path.push(reverseSegment(s));
        else if (pointsMatch(s.b, start, tol)) path.unshift(s);
        else if (pointsMatch(s.a, start, tol)) path.unshift(reverseSegment(s));
        else continue;
        remaining.splice(i, 1);
        found = true;
        break;
      }
      if (!found) break;
    }
    paths.push({ segs: path, closed: pointsMatch(path[path.length - 1].b, path[0].a, tol) });
  }
  return paths;
}

/** A closed path restarted at the point of it nearest p (sampled at eighths of every segment). */
export function rotatePathStart(path: ContourPath, p: Vec2): ContourPath {
  if (!path.closed || path.segs.length === 0) return path;
  let k = 0;
  let f = 0;
  let best = Infinity;
  path.segs.forEach((seg, i) => {
    for (let j = 0; j <= 8; j++) {
      const d = vecDist(segmentPointAt(seg, j / 8), p);
      if (d < best) {
        best = d;
        k = i;
        f = j / 8;
      }
    }
  });
  const after = path.segs.slice(k + 1);
  const before = path.segs.slice(0, k);
  const seg = path.segs[k];
  let segs: ContourSegment[];
  if (f > 1e-6 && f < 1 - 1e-6) segs = [subSegment(seg, f, 1), ...after, ...before, subSegment(seg, 0, f)];
  else if (f >= 1 - 1e-6) segs = [...after, ...before, seg];
  else segs = [seg, ...after, ...before];
  return { segs, closed: true };
}
