// The stretches of a long polyline a view sees, each simplified within a
// chord error: a close view of a polyline of many thousand points keeps the
// few runs of points it shows, not all of them. The points are taken in runs
// of 64 segments, grouped by eights with the box of each group, so that a
// look at the polyline costs what the views see of it, not its length.

import type { Polyline2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import { simplifyPolyline } from '../strokes/polyline-tools';
import { boxPyramid } from './box-pyramid';

type Box = readonly [number, number, number, number];

/** One stretch drawn: the points (by index, the closing point of a closed polyline last) it runs between, the chord error it is made at, its points. */
export interface PolylineStretch {
  readonly a: number;
  readonly b: number;
  readonly tol: number;
  readonly pts: Vec2[];
}

/** Segments of a run, the smallest stretch made. */
const run = 64;

const boxesKept = new WeakMap<Polyline2D, Float64Array[]>();

/** The polyline's points in order, a closed one's first point again at the end. */
function pointAt(c: Polyline2D, i: number): readonly number[] {
  return c.points[i === c.points.length ? 0 : i];
}

function segmentCount(c: Polyline2D): number {
  return c.points.length < 2 ? 0 : c.closed ? c.points.length : c.points.length - 1;
}

/** Per grouping (0: runs, 1: eights of runs, …) the boxes, 4 numbers each. */
function boxesOf(c: Polyline2D): Float64Array[] {
  let levels = boxesKept.get(c);
  if (levels) return levels;
  const segments = segmentCount(c);
  const runs = Math.max(1, Math.ceil(segments / run));
  const first = new Float64Array(4 * runs);
  for (let j = 0; j < runs; j++) {
    let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
    for (let i = j * run; i <= Math.min(segments, (j + 1) * run); i++) {
      const p = pointAt(c, i);
      x0 = Math.min(x0, p[0]);
      y0 = Math.min(y0, p[1]);
      x1 = Math.max(x1, p[0]);
      y1 = Math.max(y1, p[1]);
    }
    first.set([x0, y0, x1, y1], 4 * j);
  }
  levels = boxPyramid(first);
  boxesKept.set(c, levels);
  return levels;
}

/**
 * The runs of a polyline that some view sees (seen gives the chord error
 * the finest of them needs for a box, or null), in order, each simplified
 * within its chord error (its end points kept, so that runs seen one after
 * the other join).
 */
export function polylineStretchesWhereSeen(c: Polyline2D, seen: (box: Box) => number | null, out: PolylineStretch[]): void {
  const segments = segmentCount(c);
  if (segments === 0) return;
  const levels = boxesOf(c);
  const group = (level: number, g: number): void => {
    const box = levels[level];
    const tol = seen([box[4 * g], box[4 * g + 1], box[4 * g + 2], box[4 * g + 3]]);
    if (tol === null) return;
    if (level > 0) {
      const below = levels[level - 1].length / 4;
      for (let k = 8 * g; k < Math.min(8 * g + 8, below); k++) group(level - 1, k);
      return;
    }
    const a = g * run;
    const b = Math.min(segments, (g + 1) * run);
    const pts: Vec2[] = [];
    for (let i = a; i <= b; i++) {
      const p = pointAt(c, i);
      pts.push([p[0], p[1]]);
    }
    out.push({ a, b, tol, pts: simplifyPolyline(pts, tol) });
  };
  group(levels.length - 1, 0);
}
