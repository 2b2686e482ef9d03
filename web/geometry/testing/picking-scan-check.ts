// Picking and snapping checked against a scan of every item and every pair of
// the items found near the pointer, without an index or anything kept: the
// drawing, the views and the check that two test files share. The curves'
// own geometry (nearest points, intersections, feet) comes from their
// functions, which have tests of their own.
import { expect } from 'vitest';
import { closestPointOnCurve } from '../closest';
import { transformCurve } from '../curve-transform';
import { seededRandom, sketchCurve, svgPathThrough } from './curve-fixtures';
import { intersectCurves } from '../intersect';
import type { PickScene, ScreenPoint, ScreenProjector } from '../picking';
import type { SnapCandidate, SnapCandidateKind, SnapSwitches } from '../../snapping/snap-candidates';
import { nearestItemWhere, pickFilledAt, pickItemsNear, screenDistanceToPolyline } from '../picking';
import { snapCandidates } from '../../snapping/snap-candidates';
import { allOn, item, persp, scene, top, type Item } from './picking-fixtures';
import { planeToPlaneAffine, planeToWorld, samePlane, samePlaneCoordinates, worldToPlane } from '../plane';
import { perpendicularFeet } from '../../snapping/snap-points';
import type { Vec2, Vec3 } from '../vec';

/** Screen distance of a drawn polyline to a point, segment by segment; a point that does not project breaks the chain. */
function distanceByScan(pts: ArrayLike<number>, project: ScreenProjector, screen: ScreenPoint): { dist: number; approx: Vec3 } {
  const n = Math.floor(pts.length / 3);
  const at = (i: number): Vec3 => [pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]];
  let best = { dist: Infinity, approx: n > 0 ? at(0) : ([0, 0, 0] as Vec3) };
  if (n === 1) {
    const s = project(at(0));
    return s ? { dist: Math.hypot(s[0] - screen[0], s[1] - screen[1]), approx: at(0) } : best;
  }
  for (let i = 1; i < n; i++) {
    const [a, b] = [project(at(i - 1)), project(at(i))];
    if (!a || !b) continue;
    const [dx, dy] = [b[0] - a[0], b[1] - a[1]];
    const length2 = dx * dx + dy * dy;
    const f = length2 > 0 ? Math.min(1, Math.max(0, ((screen[0] - a[0]) * dx + (screen[1] - a[1]) * dy) / length2)) : 0;
    const dist = Math.hypot(a[0] + dx * f - screen[0], a[1] + dy * f - screen[1]);
    if (dist < best.dist) {
      const [p, q] = [at(i - 1), at(i)];
      best = { dist, approx: [p[0] + (q[0] - p[0]) * f, p[1] + (q[1] - p[1]) * f, p[2] + (q[2] - p[2]) * f] };
    }
  }
  return best;
}

/** Every item within radius pixels, nearest first, equal distances in drawing order. */
function nearByScan(items: readonly Item[], project: ScreenProjector, screen: ScreenPoint, radius: number) {
  return items
    .map((it, order) => ({ item: it, order, ...distanceByScan(it.pts, project, screen) }))
    .filter((h) => h.dist <= radius)
    .sort((a, b) => a.dist - b.dist || a.order - b.order)
    .map(({ item: it, dist, approx }) => ({ item: it, dist, approx }));
}

/** Even-odd: a ray to the right crosses the outline an odd number of times. */
function inside(p: ScreenPoint, polygon: readonly Vec2[]): boolean {
  let odd = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const [a, b] = [polygon[i], polygon[j]];
    if (a[1] > p[1] !== b[1] > p[1] && p[0] < ((b[0] - a[0]) * (p[1] - a[1])) / (b[1] - a[1]) + a[0]) odd = !odd;
  }
  return odd;
}

/** Every item whose visible fill holds the point (all its outline projecting), the top-most fill first. */
function fillsByScan(items: readonly Item[], project: ScreenProjector, screen: ScreenPoint): Item[] {
  const found: { it: Item; order: number }[] = [];
  items.forEach((it, order) => {
    const n = Math.floor(it.pts.length / 3);
    if (!it.fill?.visible || n < 3) return;
    const outline = Array.from({ length: n }, (_, k) => project([it.pts[3 * k], it.pts[3 * k + 1], it.pts[3 * k + 2]]));
    if (outline.every((s) => s !== null) && inside(screen, outline as Vec2[])) found.push({ it, order });
  });
  const rank = (f: { it: Item }) => f.it.fill?.renderOrder ?? 0;
  return found.sort((a, b) => rank(b) - rank(a) || a.order - b.order).map((f) => f.it);
}

/**
 * The snap candidates by scanning: the snap points of every item, then near points, the
 * intersections of every pair and the feet of the items nearest the pointer (no strokes or
 * dimensions among them).
 */
function snapsByScan(s: PickScene<Item>, items: readonly Item[], project: ScreenProjector, screen: ScreenPoint, snap: SnapSwitches, basePoint: Vec3 | null, radius: number): SnapCandidate[] {
  if (!snap.enabled) return [];
  const k = snap.kinds;
  const out: SnapCandidate[] = [];
  const add = (kind: SnapCandidateKind, p: Vec3) => {
    const q = project(p);
    if (q && Math.hypot(q[0] - screen[0], q[1] - screen[1]) <= radius) out.push({ kind, point: [p[0], p[1], p[2]], screen: [q[0], q[1]] });
  };
  for (const it of items) for (const point of s.snapsOf(it)) if (k[point.kind]) add(point.kind, point.p);
  if (!k.near && !k.intersection && !(k.perpendicular && basePoint)) return out;
  const near = nearByScan(items, project, screen, 1.5 * radius).filter((h) => !h.item.entity.sketch && !('dim' in h.item.entity && h.item.entity.dim));
  if (k.near) {
    for (const h of near.slice(0, 3)) {
      const { plane, curve } = h.item.entity;
      add('near', planeToWorld(plane, closestPointOnCurve(curve, worldToPlane(plane, h.approx)).point));
    }
  }
  if (k.intersection) {
    const first = near.slice(0, 6);
    for (let i = 0; i < first.length; i++) {
      for (let j = i + 1; j < first.length; j++) {
        const [a, b] = [first[i].item.entity, first[j].item.entity];
        if (!samePlane(a.plane, b.plane)) continue;
        const other = samePlaneCoordinates(a.plane, b.plane) ? b.curve : transformCurve(b.curve, planeToPlaneAffine(b.plane, a.plane));
        for (const hit of intersectCurves(a.curve, other)) add('intersection', planeToWorld(a.plane, hit.point));
      }
    }
  }
  if (k.perpendicular && basePoint) {
    for (const h of near.slice(0, 3)) {
      const { plane, curve } = h.item.entity;
      for (const foot of perpendicularFeet(curve, worldToPlane(plane, basePoint))) add('perpendicular', planeToWorld(plane, foot));
    }
  }
  return out;
}

const rnd = seededRandom(91);
const items: Item[] = [];
// Filled like imported shapes, one above the other.
for (let i = 0; i < 4; i++) items.push(item(`p${i}`, svgPathThrough(rnd, 0, 0, 16), { fill: { visible: true, renderOrder: i % 3 } }));
for (let i = 0; i < 4; i++) items.push(item(`s${i}`, sketchCurve(rnd, 10, 0, 30, (i * Math.PI) / 4)));
for (let i = 0; i < 30; i++) {
  const [x, y] = [rnd() * 60 - 30, rnd() * 40 - 20];
  items.push(item(`l${i}`, { type: 'line', a: [x, y], b: [x + rnd() * 20 - 10, y + rnd() * 20 - 10] }));
  items.push(item(`c${i}`, { type: 'circle', center: [y, x], radius: 0.5 + rnd() * 5 }, i % 5 === 0 ? { fill: { visible: i % 10 === 0 } } : {}));
}
items.push(item('e', { type: 'ellipse', center: [-4, 6], rx: 9, ry: 4, rotation: 0.3, start: 0.5, sweep: 4.5 }));
items.push(item('a', { type: 'arc', center: [6, -4], radius: 7, start: 2, sweep: -3 }));
items.push(item('locked', { type: 'polyline', points: [[-8, -8], [8, -8], [8, 8], [-8, 8]], closed: true }, { locked: true, fill: { visible: true, renderOrder: 5 } }));
items.push(item('w', { type: 'polyline', points: Array.from({ length: 300 }, (_, i) => [i / 5 - 30, Math.sin(i / 7) * 8] as [number, number]), closed: false }));
/** Like the viewport's: writes into the array it is handed. */
const intoOut: ScreenProjector = (p, out) => {
  const s = out ?? [0, 0];
  s[0] = p[0] * 3 + 1;
  s[1] = -p[1] * 3 - 2;
  return s;
};

/** The views of the check, by name. */
export const projectors: Record<string, ScreenProjector> = {
  'top view': top,
  perspective: persp,
  'a projector that writes into the array it is handed': intoOut,
  'a view that does not show every point': (p) => (p[0] < -12 && p[1] > -3 ? null : [p[0] * 2, -p[1] * 2]),
};

const unlocked = (it: Item) => !it.layer.locked;

/** Picks, fills and snaps over a grid of pointer positions in the view, against the scans. */
export function expectSameAsScan(project: ScreenProjector): void {
  const now = scene(items);
  let snaps = 0;
  let fills = 0;
  for (let x = -32; x <= 32; x += 4) {
    for (let y = -22; y <= 22; y += 4) {
      const screen = project([x, y, 0]) ?? [x * 2, -y * 2];
      const at = `${x}, ${y}`;
      const found = (hits: { item: Item; dist: number; approx: Vec3 }[]) => hits.map((h) => [h.item.entity.id, h.dist, h.approx]);
      const near = nearByScan(items, project, screen, 12);
      expect(found(pickItemsNear(now, project, screen, 12)), `near ${at}`).toEqual(found(near));
      expect(nearestItemWhere(now, project, screen, 12, unlocked), `nearest unlocked at ${at}`).toBe(near.find((h) => unlocked(h.item))?.item ?? null);
      for (const it of items.slice(-3)) {
        expect(screenDistanceToPolyline(it.pts, project, screen), `distance to ${it.entity.id} at ${at}`).toEqual(distanceByScan(it.pts, project, screen));
      }
      const filled = pickFilledAt(now, project, screen);
      expect(filled, `fills at ${at}`).toEqual(fillsByScan(items, project, screen));
      fills += filled.length;
      const got = snapCandidates(now, project, screen, allOn, [3, 1, 0], 9);
      expect(got, `snaps ${at}`).toEqual(snapsByScan(now, items, project, screen, allOn, [3, 1, 0], 9));
      snaps += got.filter((c) => c.kind === 'near' || c.kind === 'intersection' || c.kind === 'perpendicular').length;
    }
  }
  expect(snaps).toBeGreaterThan(50);
  expect(fills).toBeGreaterThan(10);
}
