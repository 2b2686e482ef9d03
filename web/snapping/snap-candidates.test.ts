// The snap candidates near the cursor in a drawn scene, and the crossings idle time works out ahead.
import { describe, expect, it, vi } from 'vitest';
import { intersectCurves } from '../geometry/intersect';
import { pickItemsNear, preparePicking, type ScreenProjector } from '../geometry/picking';
import type { Plane } from '../geometry/plane';
import { planeToWorld } from '../geometry/plane';
import { seededRandom, sketchCurve, svgPathThrough } from '../geometry/testing/curve-fixtures';
import { allOn, item, scene, top, type Item } from '../geometry/testing/picking-fixtures';
import type { Transform3D } from '../geometry/transform';
import type { Vec3 } from '../geometry/vec';
import { prepareSnapsNear, snapCandidates, type SnapSwitches } from './snap-candidates';

describe('snapCandidates', () => {
  const lines = scene([
    item('h', { type: 'line', a: [-10, 0], b: [10, 0] }),
    item('v', { type: 'line', a: [0, -10], b: [0, 10] }),
    item('stroke', { type: 'line', a: [-10, 1], b: [10, -1] }, { sketch: true }),
  ]);

  it('gives nothing when snapping is off', () => {
    expect(snapCandidates(lines, top, [0, 0], { ...allOn, enabled: false }, null)).toEqual([]);
  });

  it('finds scene snap points, the near point, the intersection and perpendicular feet', () => {
    const found = snapCandidates(lines, top, [0.5, -0.5], allOn, [3, 4, 0]);
    const kinds = found.map((c) => c.kind);
    expect(kinds).toContain('mid');
    expect(kinds).toContain('near');
    const cross = found.filter((c) => c.kind === 'intersection');
    expect(cross.map((c) => c.point)).toEqual([[0, 0, 0]]);
    const perp = found.filter((c) => c.kind === 'perpendicular').map((c) => c.point);
    expect(perp).toContainEqual([3, 0, 0]);
    expect(perp).toContainEqual([0, 4, 0]);
    // Kinds that are off give nothing; candidates keep to the radius.
    const onlyEnd = snapCandidates(lines, top, [9, 0], { enabled: true, kinds: { ...allOn.kinds, mid: false, near: false, intersection: false, perpendicular: false } }, null, 5);
    expect(onlyEnd.map((c) => [c.kind, c.point])).toEqual([['end', [10, 0, 0]]]);
  });

  it('meets curves of two coinciding tilted planes with different 2D frames at the right world point', () => {
    const c = Math.cos(0.5);
    const s = Math.sin(0.5);
    // Plane A tilted about x; plane B the same plane turned 90° inside it and shifted.
    const xfA: Transform3D = [1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0];
    const xfB: Transform3D = [0, -1, 0, 5, c, 0, -s, 0, s, 0, c, 0];
    const A: Plane = { kind: 'xy', offset: 0, xf: xfA };
    const B: Plane = { kind: 'xy', offset: 0, xf: xfB };
    // World segment along A's u axis and one along A's v axis through (5, 0) in A's coordinates.
    const onA = item('a', { type: 'line', a: [-10, 0], b: [10, 0] }, { plane: A });
    // In B's coordinates, A's point (5, t) is B's (t, 0): a line along B's u axis.
    const onB = item('b', { type: 'line', a: [-10, 0], b: [10, 0] }, { plane: B });
    const sc = scene([onA, onB]);
    const world = planeToWorld(A, [5, 0]);
    const proj: ScreenProjector = (p) => [p[0], -p[1]];
    const screen = proj(world)!;
    const cross = snapCandidates(sc, proj, screen, allOn, null).filter((x) => x.kind === 'intersection');
    expect(cross.length).toBe(1);
    const p = cross[0].point;
    expect(Math.hypot(p[0] - world[0], p[1] - world[1], p[2] - world[2])).toBeLessThan(1e-9);
  });
});

describe('intersection snaps over real-drawing curves', () => {
  it('gives the intersections of the whole curves that lie within the radius, in their order', () => {
    const rnd = seededRandom(77);
    const items: Item[] = [];
    for (let i = 0; i < 4; i++) items.push(item(`p${i}`, svgPathThrough(rnd, 0, 0, 16)));
    for (let i = 0; i < 4; i++) items.push(item(`s${i}`, sketchCurve(rnd, 40, 0, 40, (i * Math.PI) / 4)));
    const s = scene(items);
    const zoomed: ScreenProjector = (p) => [p[0] * 4, -p[1] * 4];
    const onlyIntersections: SnapSwitches = { enabled: true, kinds: { ...allOn.kinds, end: false, mid: false, center: false, quadrant: false, near: false, perpendicular: false } };
    let seen = 0;
    for (const project of [top, zoomed]) {
      for (let x = -12; x <= 50; x += 2) {
        for (let y = -8; y <= 8; y += 4) {
          const screen = project([x, y, 0])!;
          const near = pickItemsNear(s, project, screen, 13.5).slice(0, 6).map((h) => h.item.entity);
          const expected: Vec3[] = [];
          for (let i = 0; i < near.length; i++) {
            for (let j = i + 1; j < near.length; j++) {
              for (const h of intersectCurves(near[i].curve, near[j].curve)) {
                const p = planeToWorld(near[i].plane, h.point);
                const q = project(p)!;
                if (Math.hypot(q[0] - screen[0], q[1] - screen[1]) <= 9) expected.push(p);
              }
            }
          }
          const got = snapCandidates(s, project, screen, onlyIntersections, null, 9).map((c) => c.point);
          expect(got).toEqual(expected);
          seen += got.length;
        }
      }
    }
    expect(seen).toBeGreaterThan(20);
  });

  it('gives the same snaps after the crossings around an earlier pointer position were worked out ahead', () => {
    const rnd = seededRandom(78);
    const items: Item[] = [];
    for (let i = 0; i < 4; i++) items.push(item(`p${i}`, svgPathThrough(rnd, 0, 0, 16)));
    for (let i = 0; i < 4; i++) items.push(item(`s${i}`, sketchCurve(rnd, 0, 0, 30, (i * Math.PI) / 4)));
    items.push(item('l', { type: 'line', a: [-20, 1], b: [20, -1] }), item('c', { type: 'circle', center: [2, 0], radius: 6 }));
    items.push(item('e', { type: 'ellipse', center: [-3, 1], rx: 7, ry: 3, rotation: 0.4, start: 0, sweep: 2 * Math.PI }));
    const zoomed: ScreenProjector = (p) => [p[0] * 4, -p[1] * 4];
    const cases: [string, ScreenProjector, [number, number], [number, number][]][] = [
      ['moves around the point, top view', top, [0, 0], [[0, 0], [3, -2], [-6, 5], [9, 9], [-12, 0]]],
      ['moves around the point, zoomed in', zoomed, [4, 4], [[4, 4], [10, 0], [-8, 12], [30, -30]]],
      ['a move far from the point', zoomed, [-20, 8], [[16, -12], [0, 0]]],
    ];
    let seen = 0;
    for (const [name, project, at, moves] of cases) {
      // The same drawing twice: curves of their own, so that nothing worked out for one is seen by the other.
      const ahead = scene(items.map((it) => item(it.entity.id, structuredClone(it.entity.curve))));
      const plain = scene(items.map((it) => item(it.entity.id, structuredClone(it.entity.curve))));
      while (!prepareSnapsNear(ahead, project, at, 9, 12, 0.2));
      for (const screen of moves) {
        const got = snapCandidates(ahead, project, screen, allOn, null, 9);
        expect(got, `${name} at ${screen}`).toEqual(snapCandidates(plain, project, screen, allOn, null, 9));
        seen += got.filter((c) => c.kind === 'intersection').length;
      }
    }
    expect(seen).toBeGreaterThan(10);
  });
});

describe('idle preparation under a clock that is always past the slice', () => {
  /** A clock that moves on by 1 ms at every reading, so every slice finds its time up after its first step. */
  const lateClock = () => {
    let t = 0;
    return vi.spyOn(performance, 'now').mockImplementation(() => (t += 1));
  };

  it('works out crossings of long paths a piece pair per slice, with the same snaps afterwards', () => {
    const rnd = seededRandom(31);
    const items = [0, 1, 2].map((i) => item(`p${i}`, svgPathThrough(rnd, 0, 0, 30, 90)));
    const copy = () => scene(items.map((it) => item(it.entity.id, structuredClone(it.entity.curve))));
    const ahead = copy();
    while (!preparePicking(ahead, Infinity));
    const clock = lateClock();
    let slices = 0;
    try {
      while (!prepareSnapsNear(ahead, top, [0, 0], 9, 12, 0.5)) slices++;
    } finally {
      clock.mockRestore();
    }
    // Three paths make three pairs, each met in both orders, in dozens of piece pairs near the point.
    expect(slices).toBeGreaterThan(20);
    const plain = copy();
    for (const screen of [[0, 0], [4, -3], [-9, 6], [12, 12]] as [number, number][]) {
      expect(snapCandidates(ahead, top, screen, allOn, null, 9)).toEqual(snapCandidates(plain, top, screen, allOn, null, 9));
    }
  });
});
