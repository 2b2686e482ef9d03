// Picking and snapping checked against the code as it was (bench/before),
// which found everything by walking every item and every pair of curve
// pieces: the drawing, the views and the check that two test files share (the
// old code takes a while, so the views run in two files side by side).
import { expect } from 'vitest';
import * as before from '../../bench/before/picking';
import { seededRandom, sketchCurve, svgPathThrough } from './curve-fixtures';
import type { ScreenProjector } from './picking';
import { nearestItemWhere, pickFilledAt, pickItemsNear, screenDistanceToPolyline, snapCandidates } from './picking';
import { allOn, item, persp, scene, top, type Item } from './picking-fixtures';
import type { Vec3 } from './vec';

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

/** Picks, fills and snaps over a grid of pointer positions in the view, now and as they were. */
export function expectSameAsBefore(project: ScreenProjector): void {
  const now = scene(items);
  const was = { drawn: items, snapsOf: now.snapsOf };
  let snaps = 0;
  let fills = 0;
  for (let x = -32; x <= 32; x += 4) {
    for (let y = -22; y <= 22; y += 4) {
      const screen = project([x, y, 0]) ?? [x * 2, -y * 2];
      const at = `${x}, ${y}`;
      const found = (hits: { item: Item; dist: number; approx: Vec3 }[]) => hits.map((h) => [h.item.entity.id, h.dist, h.approx]);
      const near = before.pickItemsNear(was, project, screen, 12);
      expect(found(pickItemsNear(now, project, screen, 12)), `near ${at}`).toEqual(found(near));
      expect(nearestItemWhere(now, project, screen, 12, unlocked), `nearest unlocked at ${at}`).toBe(near.find((h) => unlocked(h.item))?.item ?? null);
      for (const it of items.slice(-3)) {
        expect(screenDistanceToPolyline(it.pts, project, screen), `distance to ${it.entity.id} at ${at}`).toEqual(before.screenDistanceToPolyline(it.pts, project, screen));
      }
      const filled = pickFilledAt(now, project, screen);
      expect(filled, `fills at ${at}`).toEqual(before.pickFilledAt(was, project, screen));
      fills += filled.length;
      const got = snapCandidates(now, project, screen, allOn, [3, 1, 0], 9);
      expect(got, `snaps ${at}`).toEqual(before.snapCandidates(was, project, screen, allOn, [3, 1, 0], 9));
      snaps += got.filter((c) => c.kind === 'near' || c.kind === 'intersection' || c.kind === 'perpendicular').length;
    }
  }
  expect(snaps).toBeGreaterThan(50);
  expect(fills).toBeGreaterThan(10);
}
