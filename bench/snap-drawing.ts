// Drawn items for the snapping and picking benchmarks, as the drawing scene hands them to
// picking (polyline and snap points on the top plane), and the plain curves that fill a drawing.
import type { Curve2D } from '../web/geometry/curve';
import type { PickItem } from '../web/geometry/picking';
import { planeToWorld, xyPlane } from '../web/geometry/plane';
import { curveSnapPoints } from '../web/snapping/snap-points';
import { tessellateCurve } from '../web/geometry/tessellate';
import type { Vec3 } from '../web/geometry/vec';

export interface SnapItem extends PickItem {
  snaps: { kind: 'end' | 'mid' | 'center' | 'quadrant'; p: Vec3 }[];
}

/** The curve on the top plane as a drawn item: its polyline at 0.02 mm and its snap points. */
export function snapItem(curve: Curve2D, id: string): SnapItem {
  const pts: number[] = [];
  for (const p of tessellateCurve(curve, 0.02).pts) pts.push(...planeToWorld(xyPlane, p));
  const s = curveSnapPoints(curve);
  const snaps: SnapItem['snaps'] = [];
  for (const kind of ['end', 'mid', 'center', 'quadrant'] as const) for (const p of s[kind]) snaps.push({ kind, p: planeToWorld(xyPlane, p) });
  return { entity: { id, plane: xyPlane, curve }, pts, layer: { locked: false }, fill: null, snaps };
}

/** A line, circle, arc, rectangle or ellipse (by i) at (x, y), sized by `rnd`. */
export function plainCurve(i: number, x: number, y: number, rnd: () => number): Curve2D {
  const kinds: Curve2D[] = [
    { type: 'line', a: [x, y], b: [x + 5 + rnd() * 20, y + rnd() * 20] },
    { type: 'circle', center: [x, y], radius: 1 + rnd() * 8 },
    { type: 'arc', center: [x, y], radius: 2 + rnd() * 6, start: rnd() * 6, sweep: 1 + rnd() * 3 },
    { type: 'polyline', points: [[x, y], [x + 6, y], [x + 6, y + 4], [x, y + 4]], closed: true },
    { type: 'ellipse', center: [x, y], rx: 6, ry: 2.5, rotation: rnd(), start: 0, sweep: 2 * Math.PI },
  ];
  return kinds[i % kinds.length];
}
