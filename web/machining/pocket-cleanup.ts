// What a pocket's rings leave when they lie more than a tool radius apart, and the pieces
// of an extra ring that take it away. A ring cuts everything within the tool radius R of
// it, so with a side step e > R the band between two rings is cleared only where the inner
// ring runs parallel to the outer one: at the inner ring's corners, in lobes where the
// inner ring ends and in the middle of the last ring material stays. The extra ring lies R
// inside the outer ring; where the material between it and the inner ring is not within R
// of the inner ring, that piece of the extra ring is cut.
import type { ContourPath, ContourSegment } from '../geometry/contour';
import { pathLength, pathSignedArea, reversePath, segmentLength, segmentPointAt } from '../geometry/contour';
import type { Vec2 } from '../geometry/vec';
import { nestingDepths, pathSlice } from './contours';
import { MachinableRegion, pathPolyline } from './machinable-region';

/** Samples along the extra ring are at most this far apart (mm), and at most R / 4. */
const sampleSpacing = 0.25;
/** A point counts as covered by the inner ring only this much inside the tool's reach (mm). */
const coverMargin = 0.02;

function tangentAt(seg: ContourSegment, p: Vec2): Vec2 {
  if (seg.type === 'line') {
    const l = Math.hypot(seg.b[0] - seg.a[0], seg.b[1] - seg.a[1]) || 1;
    return [(seg.b[0] - seg.a[0]) / l, (seg.b[1] - seg.a[1]) / l];
  }
  const rx = p[0] - seg.c[0];
  const ry = p[1] - seg.c[1];
  const l = Math.hypot(rx, ry) || 1;
  return seg.cw ? [ry / l, -rx / l] : [-ry / l, rx / l];
}

/** Points and unit tangents every `step` or less along a closed path, from its start. */
function samples(path: ContourPath, step: number): { s: number; p: Vec2; t: Vec2 }[] {
  const out: { s: number; p: Vec2; t: Vec2 }[] = [];
  const L = pathLength(path);
  const n = Math.max(4, Math.ceil(L / step));
  let s0 = 0;
  let k = 0;
  for (const seg of path.segs) {
    const len = segmentLength(seg);
    while (k < n && (k * L) / n <= s0 + len + 1e-12) {
      const f = len > 0 ? ((k * L) / n - s0) / len : 0;
      const p = segmentPointAt(seg, Math.max(0, Math.min(1, f)));
      out.push({ s: (k * L) / n, p, t: tangentAt(seg, p) });
      k++;
    }
    s0 += len;
  }
  return out;
}

/** The path turned so that the area it bounds lies on its left (outlines counter-clockwise, holes clockwise). */
function areaOnLeft(path: ContourPath, depth: number): ContourPath {
  const ccw = pathSignedArea(path) > 0;
  return ccw === (depth % 2 === 0) ? path : reversePath(path);
}

/**
 * The pieces of the extra ring `extra` (at R inside one ring) to cut so that nothing is left
 * between that ring and the next ring inward `inner` (empty where the rings end): for every
 * point of the extra ring, the material from it inward up to `band` (the side step less R)
 * must lie within R of the inner ring, or the point is cut. Pieces run with the area on
 * their left (the direction of climb milling), a little longer than what they must cover.
 */
export function cleanupPieces(extra: readonly ContourPath[], inner: readonly ContourPath[], toolRadius: number, band: number): ContourPath[] {
  const closedInner = inner.filter((p) => p.closed && p.segs.length > 0);
  const covers = closedInner.length > 0 ? new MachinableRegion(closedInner.map(pathPolyline), toolRadius - coverMargin, true) : null;
  const covered = (p: Vec2): boolean => covers !== null && covers.overrun([p]) > 0;
  const step = Math.min(sampleSpacing, toolRadius / 4);
  const depths = nestingDepths(extra);
  const out: ContourPath[] = [];
  extra.forEach((raw, index) => {
    if (!raw.closed || raw.segs.length === 0) return;
    const path = areaOnLeft(raw, depths[index]);
    const L = pathLength(path);
    const pts = samples(path, step);
    const need = pts.map(({ p, t }) => {
      const inward: Vec2 = [-t[1], t[0]];
      return [0, 0.5, 1].some((f) => !covered([p[0] + inward[0] * band * f, p[1] + inward[1] * band * f]));
    });
    if (need.every(Boolean)) {
      out.push(path);
      return;
    }
    const n = pts.length;
    const first = need.findIndex((x) => !x);
    // Runs of needed samples, walked round the closed path from a sample that is not needed.
    for (let k = 1; k <= n; k++) {
      const i = (first + k) % n;
      if (!need[i] || need[(i - 1 + n) % n]) continue;
      let j = i;
      while (need[(j + 1) % n]) j = (j + 1) % n;
      let from = pts[i].s - step;
      let to = pts[j].s + step;
      if (to < from) to += L;
      if (from < 0) {
        from += L;
        to += L;
      }
      out.push({ segs: pathSlice(path, from, Math.min(to, from + L)), closed: false });
    }
  });
  return out.filter((p) => p.segs.length > 0);
}
