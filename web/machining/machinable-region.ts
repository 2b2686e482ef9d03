// Where the centre of a cutter may go for a set of closed outlines: on the cutting side of
// them (inside by the even-odd rule, or outside) and at least the clearance (tool radius plus
// allowance) away from every outline. Tool paths from the geometry kernel are checked
// against it before they are cut, so that a wrong offset can never take the cutter through a
// wall or an island.
import type { ContourPath } from '../geometry/contour';
import type { Bounds2D, Curve2D } from '../geometry/curve';
import { pointInPolygon, pointSegmentDistance, segmentsCross } from '../geometry/polygon';
import { pointsBounds } from '../geometry/tessellate';
import type { Vec2 } from '../geometry/vec';
import { contourPolygon, curveToContour } from './contours';

/** Chord error of outlines and paths made into lines for the check (mm). */
export const regionChord = 0.005;

/** The outline of a closed curve as a polygon with the check's chord error. */
export function outlinePolygon(curve: Curve2D): Vec2[] {
  return contourPolygon(curveToContour(curve), regionChord);
}

/** A path as a polyline with the check's chord error. */
export function pathPolyline(path: ContourPath): Vec2[] {
  return contourPolygon(path, regionChord);
}

/** Shortest distance between two line segments (0 when they cross). */
export function segmentDistance(a: Vec2, b: Vec2, c: Vec2, d: Vec2): number {
  if (segmentsCross(a, b, c, d)) return 0;
  return Math.min(pointSegmentDistance(a, c, d), pointSegmentDistance(b, c, d), pointSegmentDistance(c, a, b), pointSegmentDistance(d, a, b));
}

export class MachinableRegion {
  private readonly polygons: { pts: Vec2[]; box: Bounds2D }[];
  /** Outline edges [a, b] bucketed in a square grid, so a query looks at nearby edges only. */
  private readonly edges: [Vec2, Vec2][] = [];
  private readonly cells = new Map<number, number[]>();
  private readonly cell: number;
  private readonly origin: Vec2;
  private stamp: Uint32Array;
  private visit = 0;

  constructor(
    outlines: readonly Vec2[][],
    readonly clearance: number,
    readonly outside = false,
  ) {
    this.polygons = outlines.filter((p) => p.length >= 3).map((pts) => ({ pts, box: pointsBounds(pts) }));
    const all = pointsBounds(this.polygons.flatMap((p) => [p.box.min, p.box.max]));
    const span = Math.max(all.max[0] - all.min[0], all.max[1] - all.min[1], 1);
    this.cell = Math.max(clearance, span / 1024, 0.25);
    this.origin = all.min;
    for (const { pts } of this.polygons) {
      for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) this.addEdge(pts[j], pts[i]);
    }
    this.stamp = new Uint32Array(this.edges.length);
  }

  private key(ix: number, iy: number): number {
    return ix * 1_048_576 + iy;
  }

  private index(v: number, o: number): number {
    return Math.floor((v - o) / this.cell);
  }

  private addEdge(a: Vec2, b: Vec2): void {
    const e = this.edges.length;
    this.edges.push([a, b]);
    const [ox, oy] = this.origin;
    for (let ix = this.index(Math.min(a[0], b[0]), ox); ix <= this.index(Math.max(a[0], b[0]), ox); ix++) {
      for (let iy = this.index(Math.min(a[1], b[1]), oy); iy <= this.index(Math.max(a[1], b[1]), oy); iy++) {
        const k = this.key(ix, iy);
        const list = this.cells.get(k);
        if (list) list.push(e);
        else this.cells.set(k, [e]);
      }
    }
  }

  /** Whether the point lies on the cutting side of the outlines (ignoring the clearance). */
  onCuttingSide(p: Vec2): boolean {
    let inside = false;
    for (const { pts, box } of this.polygons) {
      if (p[0] < box.min[0] || p[0] > box.max[0] || p[1] < box.min[1] || p[1] > box.max[1]) continue;
      if (pointInPolygon(p, pts)) inside = !inside;
    }
    return inside !== this.outside;
  }

  /** The smallest distance from the line a–b to an outline, where it is below `limit`; else `limit`. */
  private nearest(a: Vec2, b: Vec2, limit: number): number {
    // Without outlines there is no grid to walk (its origin is not finite).
    if (this.edges.length === 0) return limit;
    const [ox, oy] = this.origin;
    const ix0 = this.index(Math.min(a[0], b[0]) - limit, ox);
    const ix1 = this.index(Math.max(a[0], b[0]) + limit, ox);
    const iy0 = this.index(Math.min(a[1], b[1]) - limit, oy);
    const iy1 = this.index(Math.max(a[1], b[1]) + limit, oy);
    let best = limit;
    this.visit++;
    if (this.visit === 0xffffffff) {
      this.stamp.fill(0);
      this.visit = 1;
    }
    for (let ix = ix0; ix <= ix1; ix++) {
      for (let iy = iy0; iy <= iy1; iy++) {
        const list = this.cells.get(this.key(ix, iy));
        if (!list) continue;
        for (const e of list) {
          if (this.stamp[e] === this.visit) continue;
          this.stamp[e] = this.visit;
          const [c, d] = this.edges[e];
          best = Math.min(best, segmentDistance(a, b, c, d));
        }
      }
    }
    return best;
  }

  /**
   * How far the polyline comes closer to an outline than the clearance allows (0 when it
   * keeps its distance), or Infinity when it starts on the wrong side of the outlines. A
   * polyline that keeps its distance cannot cross an outline, so its first point decides
   * the side for all of it.
   */
  overrun(pts: readonly Vec2[]): number {
    if (pts.length === 0) return 0;
    if (!this.onCuttingSide(pts[0])) return Infinity;
    if (!(this.clearance > 0)) return 0;
    let worst = 0;
    if (pts.length === 1) return this.clearance - this.nearest(pts[0], pts[0], this.clearance);
    for (let i = 1; i < pts.length; i++) worst = Math.max(worst, this.clearance - this.nearest(pts[i - 1], pts[i], this.clearance));
    return worst;
  }

  /**
   * Whether every path keeps to the region within the tolerance. Free-form curves reach
   * both sides as lines within 0.01 mm of the curve (the page's outlines and the kernel's
   * rings), so the default leaves room for both and still catches any real overrun.
   */
  holds(paths: readonly ContourPath[], tol = 0.05): boolean {
    return paths.every((p) => this.overrun(pathPolyline(p)) <= tol);
  }
}

/** The region of closed curves: inside them by the even-odd rule, or outside for `outside`. */
export function machinableRegion(curves: readonly Curve2D[], clearance: number, outside = false): MachinableRegion {
  return new MachinableRegion(curves.map(outlinePolygon), clearance, outside);
}

