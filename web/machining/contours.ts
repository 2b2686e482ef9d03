// Curves as contour paths for machining: conversion, nesting, orientation,
// ordering and slices along a path.
import { pointInPolygon } from '../geometry/polygon';
import type { ContourPath, ContourSegment } from '../geometry/contour';
import { flattenArcSegment, pathEnd, pathLength, pathSignedArea, pathStart, reversePath, rotatePathStart, segmentLength, subSegment } from '../geometry/contour';
import type { Bounds2D, Curve2D } from '../geometry/curve';
import { curvePointAt, isCurveClosed } from '../geometry/curve';
import { curveSegments } from '../geometry/pieces';
import { pointsBounds, tessellateCurve } from '../geometry/tessellate';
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

/** Start point, line ends and arcs flattened with the chord error `chord` (mm); none for a path without segments. */
export function contourPolygon(path: ContourPath, chord = 0.05): Vec2[] {
  if (path.segs.length === 0) return [];
  const pts: Vec2[] = [pathStart(path)];
  for (const s of path.segs) {
    if (s.type === 'line') pts.push(s.b);
    else pts.push(...flattenArcSegment(s, chord));
  }
  return pts;
}

/**
 * A square grid over a rectangle, about one cell per item, for lookups that would
 * otherwise compare every item with every other (hundreds of letters on a sign, a sheet
 * of nested parts).
 */
class Grid {
  readonly n: number;
  readonly cell: number;
  readonly cells: number[][];

  constructor(
    readonly box: Bounds2D,
    items: number,
  ) {
    this.n = Math.max(1, Math.min(1024, Math.ceil(Math.sqrt(items))));
    const span = Math.max(box.max[0] - box.min[0], box.max[1] - box.min[1], 1e-9);
    this.cell = span / this.n;
    this.cells = Array.from({ length: this.n * this.n }, () => []);
  }

  ix(x: number): number {
    return Math.min(this.n - 1, Math.max(0, Math.floor((x - this.box.min[0]) / this.cell)));
  }

  iy(y: number): number {
    return Math.min(this.n - 1, Math.max(0, Math.floor((y - this.box.min[1]) / this.cell)));
  }

  /** Adds the item to every cell its bounds overlap. */
  addBounds(item: number, b: Bounds2D): void {
    for (let j = this.iy(b.min[1]); j <= this.iy(b.max[1]); j++) {
      for (let i = this.ix(b.min[0]); i <= this.ix(b.max[0]); i++) this.cells[j * this.n + i].push(item);
    }
  }

  at(p: Vec2): number[] {
    return this.cells[this.iy(p[1]) * this.n + this.ix(p[0])];
  }
}

/** For every path, how many other closed paths contain its first point. */
export function nestingDepths(paths: readonly ContourPath[]): number[] {
  const polygons = paths.map((p) => (p.closed ? contourPolygon(p) : null));
  const bounds = polygons.map((poly) => (poly && poly.length > 0 ? pointsBounds(poly) : null));
  const all = pointsBounds(bounds.flatMap((b) => (b ? [b.min, b.max] : [])));
  // Only polygons whose bounds hold the point can hold it: look those up in a grid.
  const grid = new Grid(all, bounds.length);
  bounds.forEach((b, j) => {
    if (b) grid.addBounds(j, b);
  });
  return paths.map((p, i) => {
    if (p.segs.length === 0) return 0;
    const first = pathStart(p);
    const [x, y] = first;
    if (!(x >= all.min[0] && x <= all.max[0] && y >= all.min[1] && y <= all.max[1])) return 0;
    let depth = 0;
    for (const j of grid.at(first)) {
      const b = bounds[j] as Bounds2D;
      if (j === i || x < b.min[0] || x > b.max[0] || y < b.min[1] || y > b.max[1]) continue;
      if (pointInPolygon(first, polygons[j] as Vec2[])) depth++;
    }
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

/**
 * Start points of paths that are taken one by one, nearest first: a grid searched ring by
 * ring around the query, rebuilt smaller as the points are used up.
 */
class NearestStarts {
  private grid!: Grid;
  private live: number[] = [];
  private remaining = 0;
  private built = 0;
  private readonly taken: boolean[];

  constructor(
    private readonly starts: readonly Vec2[],
    ids: readonly number[],
  ) {
    this.taken = starts.map(() => true);
    for (const i of ids) this.taken[i] = false;
    this.live = ids.slice();
    this.rebuild();
  }

  get size(): number {
    return this.remaining;
  }

  private rebuild(): void {
    this.live = this.live.filter((i) => !this.taken[i]);
    this.remaining = this.live.length;
    this.built = this.live.length;
    this.grid = new Grid(pointsBounds(this.live.map((i) => this.starts[i])), this.live.length);
    for (const i of this.live) this.grid.at(this.starts[i]).push(i);
  }

  /** Takes the id whose start is nearest p (the lowest id among equally near ones). */
  take(p: Vec2): number {
    const g = this.grid;
    const cx = g.ix(p[0]);
    const cy = g.iy(p[1]);
    let best = -1;
    let bestDist = Infinity;
    for (let k = 0; k < g.n; k++) {
      // Every cell of ring k lies at least (k − 1) cells from p (p projected onto the grid
      // lies in the centre cell); past the best distance no nearer start can follow.
      if ((k - 1) * g.cell > bestDist + 1e-9 * (1 + bestDist)) break;
      for (let j = cy - k; j <= cy + k; j++) {
        if (j < 0 || j >= g.n) continue;
        const edge = j === cy - k || j === cy + k;
        for (let i = cx - k; i <= cx + k; i += edge ? 1 : 2 * k) {
          if (i >= 0 && i < g.n) {
            for (const id of g.cells[j * g.n + i]) {
              if (this.taken[id]) continue;
              const d = vecDist(this.starts[id], p);
              if (d < bestDist || (d === bestDist && id < best)) {
                best = id;
                bestDist = d;
              }
            }
          }
          if (k === 0) break;
        }
      }
    }
    this.taken[best] = true;
    this.remaining--;
    if (this.built > 64 && this.remaining * 4 < this.built) this.rebuild();
    return best;
  }
}

/** Deepest nesting first; within a depth nearest start first, closed paths restarted near the current point. */
export function orderContours(paths: readonly ContourPath[], start: Vec2 = [0, 0]): ContourPath[] {
  const depths = nestingDepths(paths);
  const levels = Array.from(new Set(depths)).sort((a, b) => b - a);
  const starts = paths.map((p) => (p.segs.length > 0 ? pathStart(p) : ([0, 0] as Vec2)));
  const out: ContourPath[] = [];
  let current = start;
  for (const level of levels) {
    const ids = paths.flatMap((p, i) => (depths[i] === level && p.segs.length > 0 ? [i] : []));
    if (ids.length === 0) continue;
    const group = new NearestStarts(starts, ids);
    while (group.size > 0) {
      const chosen = paths[group.take(current)];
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
