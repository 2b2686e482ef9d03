// Glyph outlines as polygons: path commands flattened into closed contours,
// then grouped into outer boundaries with their holes. Contours of a well-made
// font never cross and nest by parity; crossing contours (variable or badly
// made fonts) are merged with polygon booleans instead.
import polygonClipping, { type Polygon, type Ring } from 'polygon-clipping';
import type { PathCommand } from 'opentype.js';
import type { Vec2 } from '../geometry/vec';
import type { Bounds2D } from '../geometry/curve';
import { pointInPolygon, polygonSignedArea, segmentsCross } from '../geometry/polygon';
import { pointsBounds } from '../geometry/tessellate';

/** Rings open (no repeated closing point), outer counter-clockwise, holes clockwise. */
export interface TextOutline {
  readonly outer: Vec2[];
  readonly holes: Vec2[][];
}

function oriented(ring: Vec2[], ccw: boolean): Vec2[] {
  return polygonSignedArea(ring) > 0 === ccw ? ring : ring.slice().reverse();
}

const steps = (d: number, tol: number): number => Math.min(64, Math.max(1, Math.ceil(Math.sqrt(d / (4 * tol)))));

/**
 * Closed contours of path commands, each point passed through `map` (the
 * caller's y flip). Curves are split into equal parameter steps fine enough
 * for the tolerance `tol`; degenerate contours are left out.
 */
export function contoursFromCommands(
  commands: readonly PathCommand[],
  tol: number,
  map: (x: number, y: number) => Vec2 = (x, y) => [x, y],
): Vec2[][] {
  const out: Vec2[][] = [];
  let current: Vec2[] = [];
  // The pen position in the command's own coordinates.
  let px = 0;
  let py = 0;
  const finish = () => {
    const ring = current;
    current = [];
    if (ring.length > 1) {
      const a = ring[0];
      const b = ring[ring.length - 1];
      if (Math.abs(a[0] - b[0]) <= 1e-9 && Math.abs(a[1] - b[1]) <= 1e-9) ring.pop();
    }
    if (ring.length >= 3 && Math.abs(polygonSignedArea(ring)) > 1e-12) out.push(ring);
  };
  for (const c of commands) {
    const x = c.x ?? 0;
    const y = c.y ?? 0;
    switch (c.type) {
      case 'M':
        finish();
        current.push(map(x, y));
        break;
      case 'L':
        current.push(map(x, y));
        break;
      case 'Q': {
        const cx = c.x1 ?? 0;
        const cy = c.y1 ?? 0;
        const n = steps(Math.hypot(px - 2 * cx + x, py - 2 * cy + y), tol);
        for (let k = 1; k <= n; k++) {
          const t = k / n;
          const s = 1 - t;
          current.push(map(s * s * px + 2 * s * t * cx + t * t * x, s * s * py + 2 * s * t * cy + t * t * y));
        }
        break;
      }
      case 'C': {
        const ax = c.x1 ?? 0;
        const ay = c.y1 ?? 0;
        const bx = c.x2 ?? 0;
        const by = c.y2 ?? 0;
        const d = 3 * Math.max(Math.hypot(px - 2 * ax + bx, py - 2 * ay + by), Math.hypot(ax - 2 * bx + x, ay - 2 * by + y));
        const n = steps(d, tol);
        for (let k = 1; k <= n; k++) {
          const t = k / n;
          const s = 1 - t;
          const w0 = s * s * s;
          const w1 = 3 * s * s * t;
          const w2 = 3 * s * t * t;
          const w3 = t * t * t;
          current.push(map(w0 * px + w1 * ax + w2 * bx + w3 * x, w0 * py + w1 * ay + w2 * by + w3 * y));
        }
        break;
      }
      case 'Z':
        finish();
        break;
    }
    if (c.type !== 'Z') {
      px = x;
      py = y;
    }
  }
  finish();
  return out;
}

const boxesOverlap = (a: Bounds2D, b: Bounds2D): boolean => a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[1] <= b.max[1] && b.min[1] <= a.max[1];

function ringsCross(p: readonly Vec2[], q: readonly Vec2[]): boolean {
  for (let i = 0; i < p.length; i++) {
    const a = p[i];
    const b = p[(i + 1) % p.length];
    for (let j = 0; j < q.length; j++) {
      if (segmentsCross(a, b, q[j], q[(j + 1) % q.length])) return true;
    }
  }
  return false;
}

function anyCrossing(contours: readonly Vec2[][]): boolean {
  const boxes = contours.map(pointsBounds);
  for (let i = 0; i < contours.length; i++) {
    for (let j = i + 1; j < contours.length; j++) {
      if (boxesOverlap(boxes[i], boxes[j]) && ringsCross(contours[i], contours[j])) return true;
    }
  }
  return false;
}

const closedRing = (ring: readonly Vec2[]): Ring => [...ring.map((p): [number, number] => [p[0], p[1]]), [ring[0][0], ring[0][1]]];

function openRing(ring: readonly (readonly number[])[]): Vec2[] {
  const pts: Vec2[] = ring.map((p) => [p[0], p[1]]);
  while (pts.length > 1) {
    const a = pts[0];
    const b = pts[pts.length - 1];
    if (Math.abs(a[0] - b[0]) > 1e-9 || Math.abs(a[1] - b[1]) > 1e-9) break;
    pts.pop();
  }
  return pts;
}

function booleanOutlines(contours: readonly Vec2[][]): TextOutline[] {
  const areas = contours.map(polygonSignedArea);
  let main = 0;
  for (let i = 1; i < contours.length; i++) if (Math.abs(areas[i]) > Math.abs(areas[main])) main = i;
  const positive = areas[main] > 0;
  const fills: Polygon[] = [];
  const cuts: Polygon[] = [];
  contours.forEach((c, i) => (areas[i] > 0 === positive ? fills : cuts).push([closedRing(c)]));
  if (fills.length === 0) return [];
  let result = polygonClipping.union(fills[0], ...fills.slice(1));
  if (cuts.length > 0) result = polygonClipping.difference(result, ...cuts);
  const out: TextOutline[] = [];
  for (const polygon of result) {
    const [outer, ...holes] = polygon.map(openRing);
    if (!outer || outer.length < 3) continue;
    out.push({ outer: oriented(outer, true), holes: holes.filter((h) => h.length >= 3).map((h) => oriented(h, false)) });
  }
  return out;
}

function nestedOutlines(contours: readonly Vec2[][]): TextOutline[] {
  const depth = contours.map((c, i) => contours.reduce((n, other, j) => (j !== i && pointInPolygon(c[0], other) ? n + 1 : n), 0));
  const absArea = contours.map((c) => Math.abs(polygonSignedArea(c)));
  const outlines = new Map<number, { outer: Vec2[]; holes: Vec2[][] }>();
  contours.forEach((c, i) => {
    if (depth[i] % 2 === 0) outlines.set(i, { outer: oriented(c, true), holes: [] });
  });
  contours.forEach((c, i) => {
    if (depth[i] % 2 === 0) return;
    let best = -1;
    for (const j of outlines.keys()) {
      if (depth[j] !== depth[i] - 1 || !pointInPolygon(c[0], contours[j])) continue;
      if (best < 0 || absArea[j] < absArea[best]) best = j;
    }
    if (best >= 0) outlines.get(best)!.holes.push(oriented(c, false));
  });
  return [...outlines.values()];
}

/** The outlines of one glyph's contours (see the module comment). */
export function glyphOutlines(contours: readonly Vec2[][]): TextOutline[] {
  if (contours.length === 0) return [];
  return anyCrossing(contours) ? booleanOutlines(contours) : nestedOutlines(contours);
}
