// Snap candidates near the pointer over a drawing of 10,000 mixed entities, per
// pointer move, against a naive scan of every item measured in the same run;
// then the same drawing with 30,000 more entities far from the pointer, to show
// the cost does not grow with them. The target is under 4 ms per move.
import { test } from 'vitest';
import type { PickScene, ScreenProjector } from '../web/geometry/picking';
import type { SnapSwitches } from '../web/snapping/snap-candidates';
import { screenDistanceToPolyline } from '../web/geometry/picking';
import { snapCandidates } from '../web/snapping/snap-candidates';
import { plainCurve, snapItem, type SnapItem } from './snap-drawing';

let seed = 12345;
const rnd = () => (seed = (seed * 16807) % 2147483647) / 2147483647;

const makeItem = (i: number, x: number, y: number): SnapItem => snapItem(plainCurve(i, x, y, rnd), `e${i}`);

function drawing(count: number, farCount: number): SnapItem[] {
  const items: SnapItem[] = [];
  // The main drawing: 1000 × 1000 mm.
  for (let i = 0; i < count; i++) items.push(makeItem(i, rnd() * 1000, rnd() * 1000));
  // Far away: 100 m to the right.
  for (let i = 0; i < farCount; i++) items.push(makeItem(count + i, 100_000 + rnd() * 1000, rnd() * 1000));
  return items;
}

const sceneOf = (items: SnapItem[], revision?: number): PickScene<SnapItem> => ({ drawn: items, snapsOf: (it) => it.snaps, revision });

// A view of the main drawing at 1 px per mm (the usual working zoom).
const project: ScreenProjector = (p) => [p[0], 1000 - p[1]];
const snap: SnapSwitches = {
  enabled: true,
  kinds: { end: true, mid: true, center: true, quadrant: false, near: false, intersection: true, perpendicular: false },
};

/** What snapCandidates does without an index: every item, every snap point, every polyline. */
function naiveScan(items: SnapItem[], screen: [number, number], radius: number): number {
  let found = 0;
  for (const it of items) {
    for (const s of it.snaps) {
      const q = project(s.p);
      if (q && Math.hypot(q[0] - screen[0], q[1] - screen[1]) <= radius) found++;
    }
    if (screenDistanceToPolyline(it.pts, project, screen).dist <= 1.5 * radius) found++;
  }
  return found;
}

function msPerMove(moves: [number, number][], fn: (screen: [number, number]) => void): number {
  for (const m of moves.slice(0, 20)) fn(m);
  const t0 = performance.now();
  for (const m of moves) fn(m);
  return (performance.now() - t0) / moves.length;
}

test('snap candidates per pointer move', () => {
  const moves: [number, number][] = [];
  for (let i = 0; i < 400; i++) moves.push([100 + rnd() * 800, 100 + rnd() * 800]);
  const main = drawing(10_000, 0);
  const withFar = drawing(10_000, 30_000);
  const sMain = sceneOf(main, 1);
  const sFar = sceneOf(withFar, 1);
  const sFarWalk = sceneOf(withFar);
  let sink = 0;
  const t0 = performance.now();
  snapCandidates(sMain, project, [500, 500], snap, null, 9);
  const buildMs = performance.now() - t0;
  const indexed = msPerMove(moves, (m) => (sink += snapCandidates(sMain, project, m, snap, null, 9).length));
  const naive = msPerMove(moves.slice(0, 40), (m) => (sink += naiveScan(main, m, 9)));
  snapCandidates(sFar, project, [500, 500], snap, null, 9);
  const indexedFar = msPerMove(moves, (m) => (sink += snapCandidates(sFar, project, m, snap, null, 9).length));
  snapCandidates(sFarWalk, project, [500, 500], snap, null, 9);
  const walkFar = msPerMove(moves, (m) => (sink += snapCandidates(sFarWalk, project, m, snap, null, 9).length));
  console.log(
    [
      `index build (once per scene change): ${buildMs.toFixed(1)} ms`,
      `naive scan, 10,000 entities:       ${naive.toFixed(3)} ms per move (baseline)`,
      `indexed, 10,000 entities:          ${indexed.toFixed(3)} ms per move, ratio ${(indexed / naive).toFixed(3)} (target < 4 ms)`,
      `indexed, + 30,000 far entities:    ${indexedFar.toFixed(3)} ms per move, ratio to 10,000 alone ${(indexedFar / indexed).toFixed(2)}`,
      `  same, scene without a revision:  ${walkFar.toFixed(3)} ms per move (the items are walked to check the index), ratio ${(walkFar / indexed).toFixed(2)}`,
    ].join('\n'),
  );
  if (sink === -1) console.log('');
});
