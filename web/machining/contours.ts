// Curves as contour paths for machining: conversion, nesting, orientation,
// ordering and slices along a path.
import { pointInPolygon } from '../geometry/picking';
import type { ContourPath, ContourSegment } from '../geometry/contour';
import { flattenArcSegment, pathEnd, pathLength, pathSignedArea, pathStart, reversePath, rotatePathStart, segmentLength, subSegment } from '../geometry/contour';
import type { Curve2D } from '../geometry/curve';
import { curvePointAt, isCurveClosed } from '../geometry/curve';
import { curveSegments } from '../geometry/pieces';
import { tessellateCurve } from '../geometry/tessellate';
import type { Vec2 } from '../geometry/vec';
import { vecDist } from '../geometry/vec';

/** Lines and circular arcs (at most a half turn each) of a curve; other kinds by lines at 0.01 mm. */
export function curveToContour(curve: Curve2D): ContourPath {
  if (curve.type === 'circle') {
    const [cx, cy] = curve.center;
    const r = curve.radius;
    const c: Vec2 = [cx, cy];
    return {
      segs: [
        { type: 'arc', a: [cx + r, cy], b: [cx - r, cy], c, cw: false },
        { type: 'arc', a: [cx - r, cy], b: [cx + r, cy], c, cw: false },
      ],
      closed: true,
    };
  }
  const segs: ContourSegment[] = [];
  for (const s of curveSegments(curve)) {
    if (s.type === 'line') {
      segs.push({ type: 'line', a: [s.a[0], s.a[1]], b: [s.b[0], s.b[1]] });
    } else if (s.type === 'arc') {
      const n = Math.max(1, Math.ceil(Math.abs(s.sweep) / Math.PI));
      for (let i = 0; i < n; i++) {
        const piece = { ...s, start: s.start + (s.sweep * i) / n, sweep: s.sweep / n };
        segs.push({ type: 'arc', a: curvePointAt(piece, 0), b: curvePointAt(piece, 1), c: [s.center[0], s.center[1]], cw: s.sweep < 0 });
      }
    } else {
      const pts = tessellateCurve(s, 0.01).pts;
      for (let i = 0; i + 1 < pts.length; i++) segs.push({ type: 'line', a: pts[i], b: pts[i + 1] });
    }
  }
  return { segs, closed: isCurveClosed(curve) };
}

/** Start point, line ends and arcs flattened at 0.05 mm. */
export function contourPolygon(path: ContourPath): Vec2[] {
  if (path.segs.length === 0) return [];
  const pts: Vec2[] = [pathStart(path)];
  for (const s of path.segs) {
    if (s.type === 'line') pts.push(s.b);
    else pts.push(...flattenArcSegment(s, 0.05));
  }
  return pts;
}

/** For every path, how many other closed paths contain its first point. */
export function nestingDepths(paths: readonly ContourPath[]): number[] {
  const polygons = paths.map((p) => (p.closed ? contourPolygon(p) : null));
  return paths.map((p, i) => {
    if (p.segs.length === 0) return 0;
    const first = pathStart(p);
    let depth = 0;
    polygons.forEach((poly, j) => {
      if (j !== i && poly && pointInPolygon(first, poly)) depth++;
    });
    return depth;
  });
}

/** Climb milling runs clockwise around outside contours and counter-clockwise in holes; conventional the other way. */
export function orientContour(path: ContourPath, outside: boolean, climb: boolean): ContourPath {
  if (!path.closed) return path;
  const ccw = pathSignedArea(path) > 0;
  const wantCcw = (outside && !climb) || (!outside && climb);
  return ccw === wantCcw ? path : reversePath(path);
}

/** Deepest nesting first; within a depth nearest start first, closed paths restarted near the current point. */
export function orderContours(paths: readonly ContourPath[], start: Vec2 = [0, 0]): ContourPath[] {
  const depths = nestingDepths(paths);
  const levels = Array.from(new Set(depths)).sort((a, b) => b - a);
  const out: ContourPath[] = [];
  let current = start;
  for (const level of levels) {
    const group = paths.filter((p, i) => depths[i] === level && p.segs.length > 0);
    while (group.length > 0) {
      let best = 0;
      let bestDist = Infinity;
      group.forEach((p, i) => {
        const d = vecDist(pathStart(p), current);
        if (d < bestDist) {
          best = i;
          bestDist = d;
        }
      });
      const [chosen] = group.splice(best, 1);
      const path = chosen.closed ? rotatePathStart(chosen, current) : chosen;
      out.push(path);
      current = pathEnd(path);
    }
  }
  return out;
}

/** Most laps a slice may run round a closed path. */
const maxLaps = 1000;

/** The segments between two distances along the path; on a closed path past the end on the next lap. */
export function pathSlice(path: ContourPath, from: number, to: number): ContourSegment[] {
  if (to - from <= 1e-9) return [];
  const total = pathLength(path);
  if (!(total > 0)) return [];
  const out: ContourSegment[] = [];
  const laps = path.closed ? maxLaps : 1;
  for (let lap = 0; lap < laps; lap++) {
    let s0 = lap * total;
    if (s0 >= to) break;
    for (const seg of path.segs) {
      const len = segmentLength(seg);
      const s1 = s0 + len;
      const lo = Math.max(from, s0);
      const hi = Math.min(to, s1);
      if (len > 0 && hi - lo > 1e-9) {
        out.push(lo <= s0 && hi >= s1 ? seg : subSegment(seg, (lo - s0) / len, (hi - s0) / len));
      }
      s0 = s1;
      if (s0 >= to) break;
    }
  }
  return out;
}
