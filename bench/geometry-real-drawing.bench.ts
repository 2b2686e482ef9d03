// Pointer moves with snapping and hover over a drawing like the real ones:
// 10,000 entities of which a few hundred are imported SVG paths (60 pieces of
// lines and Béziers, filled as imported shapes are) and converted sketch
// curves (45-point B-splines), with six of each crossing under the cursor.
// Each figure is printed next to the code as it was before (bench/before),
// measured in the same run. Targets: under 4 ms per move (median and worst of
// 100), also for the first move after an edit. The moves at a crossing jump
// between the two crossings with no time between them; the moves across the
// drawing go the way a hand does, coming at each crossing from 100 px away and
// staying around it, with or without a slice of idle time between two moves
// (as the viewport gives picking: at most 3 ms, in which it works out the
// crossings around the pointer). A move does what the viewport does: it
// weighs the snap candidates as they are found (SnapChooser) and picks the
// hovered entity; the code as it was listed every candidate and every entity
// under the pointer. Next to the times: the garbage collections that fell
// into the moves and the memory a move allocates (the median over the moves
// without a collection), since a collection in a move is its worst time, and
// which move was the worst. The code is warmed up on a drawing of its own
// first, as in a page that has been in use for a while.
import { test } from 'vitest';
import { defaultSnapSettings, pickSnapPoint, SnapChooser } from '../web/snapping/snap-rules';
import type { Curve2D } from '../web/geometry/curve';
import { seededRandom, sketchCurve, svgPath, svgPathThrough } from '../web/geometry/testing/curve-fixtures';
import { intersectCurves } from '../web/geometry/intersect';
import type { PickScene, ScreenProjector } from '../web/geometry/picking';
import { nearestItemWhere, pickFilledAt, pickItemsNear, preparePicking } from '../web/geometry/picking';
import { offerSnapCandidates, prepareSnapsNear } from '../web/snapping/snap-candidates';
import { PickChangeLog } from '../web/geometry/pick-changes';
import { intersectCurves as intersectBefore } from './before/intersect';
import { collectAll, collectionsBetween, gcText, spread, stats, timeEach, type Series } from './collections';
import * as before from './before/picking';
import * as idleBefore from './before/idle/picking';
import { plainCurve, snapItem, type SnapItem } from './snap-drawing';

const rnd = seededRandom(2024);
let serial = 0;

const itemOf = (curve: Curve2D): SnapItem => snapItem(curve, `e${serial++}`);
/** An imported shape: its outline filled, above the shapes before it. */
const filledOf = (curve: Curve2D): SnapItem => ({ ...itemOf(curve), fill: { visible: true, renderOrder: serial } });

/** Cursor spots (mm = px at this zoom) where six SVG paths and six sketch curves cross. */
const pathSpot: [number, number] = [300, 300];
const strokeSpot: [number, number] = [700, 700];

function realDrawing(count: number, r = rnd): SnapItem[] {
  const items: SnapItem[] = [];
  for (let i = 0; i < 6; i++) items.push(filledOf(svgPathThrough(r, pathSpot[0], pathSpot[1], 60)));
  for (let i = 0; i < 6; i++) items.push(itemOf(sketchCurve(r, strokeSpot[0], strokeSpot[1], 60, (i * Math.PI) / 6)));
  for (let i = 0; i < 200; i++) items.push(filledOf(svgPath(r, r() * 1000, r() * 1000, 20 + r() * 60)));
  for (let i = 0; i < 200; i++) items.push(itemOf(sketchCurve(r, r() * 1000, r() * 1000, 30 + r() * 60, r() * Math.PI)));
  while (items.length < count) items.push(itemOf(plainCurve(items.length, r() * 1000, r() * 1000, r)));
  return items;
}

// A view at 1 px per mm; like the viewport's, the projector writes into an array it is handed.
const project: ScreenProjector = (p, out) => {
  const s = out ?? [0, 0];
  s[0] = p[0];
  s[1] = 1000 - p[1];
  return s;
};
// The bench's switches: every kind but perpendicular feet (no line is being drawn), the middle radius.
const snap = { ...defaultSnapSettings, radius: 'mittel', kinds: { ...defaultSnapSettings.kinds, quadrant: true, near: true } };
const radius = 9;
const grid = { spacing: 10, plane: 'xy' as const };
const unlocked = (item: SnapItem) => !item.layer.locked;
const chooser = new SnapChooser();

/** What the viewport does at a pointer move: the snapped point, then the hovered entity (lines, then fills). */
function moveNow(scene: PickScene<SnapItem>, screen: [number, number]): number {
  chooser.start(screen, snap, radius);
  offerSnapCandidates(scene, project, screen, snap, null, radius, chooser.offer);
  const picked = chooser.pick(free, grid);
  const hovered = nearestItemWhere(scene, project, screen, 8, unlocked) ?? pickFilledAt(scene, project, screen).find(unlocked);
  return (picked.kind ? 1 : 0) + (hovered ? 1 : 0);
}

/** The same with the code as it was: every candidate listed, every entity under the pointer listed. */
function moveBefore(scene: PickScene<SnapItem>, screen: [number, number]): number {
  const candidates = before.snapCandidates(scene, project, screen, snap, null, radius);
  const picked = pickSnapPoint(free, screen, candidates, snap, grid, radius);
  const ids = before.pickItemsNear(scene, project, screen, 8).filter((h) => unlocked(h.item)).map((h) => h.item.entity.id);
  for (const item of before.pickFilledAt(scene, project, screen)) if (unlocked(item) && !ids.includes(item.entity.id)) ids.push(item.entity.id);
  return (picked.kind ? 1 : 0) + ids.length;
}
const free: [number, number, number] = [0, 0, 0];

type Move = typeof moveNow;
const now: Move = moveNow;
const was: Move = moveBefore;
const move = (how: Move, scene: PickScene<SnapItem>, screen: [number, number]) => how(scene, screen);

/** Lengths of idle slices, with the collections that fell into them. */
interface Slices {
  times: number[];
  /** Per slice, the time of the collections that began in it. */
  collected: number[];
}

/** Times each call of slice until it reports nothing left to prepare. */
async function timeSlices(slice: () => boolean): Promise<Slices> {
  collectAll();
  await new Promise((r) => setTimeout(r, 20));
  const spans: [number, number][] = [];
  for (let done = false; !done; ) {
    const t0 = performance.now();
    done = slice();
    spans.push([t0, performance.now()]);
  }
  await new Promise((r) => setTimeout(r, 20));
  const collected = spans.map(([t0, t1]) => collectionsBetween(t0, t1).reduce((sum, c) => sum + c.duration, 0));
  return { times: spans.map(([t0, t1]) => t1 - t0), collected };
}

/** The longest slice, the longest once its collections are taken off, how many ran past twice the budget, and the total. */
function sliceText(s: Slices, budget: number): string {
  const worst = Math.max(...s.times);
  const worstOwn = Math.max(...s.times.map((t, k) => t - s.collected[k]));
  const over = s.times.filter((t) => t > 2 * budget).length;
  const total = s.times.reduce((a, b) => a + b, 0);
  return (
    `${String(s.times.length).padStart(4)} slices, longest ${worst.toFixed(2).padStart(7)} ms, without collections ${worstOwn.toFixed(2).padStart(7)} ms, ` +
    `${String(over).padStart(3)} past ${2 * budget} ms, total ${total.toFixed(0).padStart(5)} ms`
  );
}

const sliceRow = (label: string, a: Slices, b: Slices, budget: number) =>
  `${label.padEnd(44)} ${sliceText(a, budget)}   before: ${sliceText(b, budget)}   ratio of the longest ${(Math.max(...a.times) / Math.max(...b.times)).toFixed(3)}`;

/** Which call of the series was the worst (the first calls at a new place work out the most). */
const worstAt = (s: Series) => `#${s.times.indexOf(Math.max(...s.times))}`;

const fmt = (label: string, a: { median: number; worst: number; s: Series }, b: { median: number; worst: number; s: Series }) =>
  `${label.padEnd(44)} median ${a.median.toFixed(2).padStart(8)} ms, worst ${a.worst.toFixed(2).padStart(8)} ms (${worstAt(a.s)}), ${gcText(a.s).padEnd(34)}` +
  `   before: median ${b.median.toFixed(2).padStart(8)} ms, worst ${b.worst.toFixed(2).padStart(8)} ms, ${gcText(b.s).padEnd(34)}` +
  `   ratio ${(a.median / b.median).toFixed(3)} / ${(a.worst / b.worst).toFixed(3)}`;

test('intersections of real-drawing curves', async () => {
  const r = seededRandom(5);
  const paths = Array.from({ length: 6 }, () => svgPathThrough(r, 0, 0, 60));
  const strokes = Array.from({ length: 6 }, (_, i) => sketchCurve(r, 0, 0, 80, (i * Math.PI) / 6));
  const pairs = (list: Curve2D[], fn: typeof intersectCurves) => {
    let n = 0;
    for (let i = 0; i < list.length; i++) for (let j = i + 1; j < list.length; j++) n += fn(list[i], list[j]).length;
    return n;
  };
  const lines: string[] = [];
  for (const [label, fn] of [
    ['two 60-piece SVG paths, one call', () => intersectCurves(paths[0], paths[1])],
    ['six SVG paths, all pairs', () => pairs(paths, intersectCurves)],
    ['six 45-point sketch curves, all pairs', () => pairs(strokes, intersectCurves)],
  ] as const) {
    const beforeFn =
      label === 'two 60-piece SVG paths, one call' ? () => intersectBefore(paths[0], paths[1]) : label.startsWith('six SVG') ? () => pairs(paths, intersectBefore) : () => pairs(strokes, intersectBefore);
    const b = stats(await timeEach(5, beforeFn));
    const a = stats(await timeEach(20, fn));
    lines.push(fmt(label, a, b));
  }
  console.log(lines.join('\n'));
});

/**
 * Moves, edits and idle slices over a drawing of its own, so that the code
 * is compiled before the moves measured (as it is in a page that has been
 * used for a while) without working out anything of the drawings measured.
 * The moves go to the crossings and all over the drawing, where the curves
 * of every kind meet one another: the first meeting of two kinds of curve in
 * a session costs the compiler a few milliseconds once.
 */
function warmUp(): void {
  const r = seededRandom(777);
  const items = realDrawing(10_000, r);
  const log = new PickChangeLog<SnapItem>();
  const scene = { drawn: items, snapsOf: (it: SnapItem) => it.snaps, revision: 1, changesSince: (v: number) => log.since(v) };
  while (!preparePicking(scene, 3));
  for (let k = 0; k < 1500; k++) {
    const s = k % 3 === 0 ? pathSpot : k % 3 === 1 ? strokeSpot : [r() * 1000, r() * 1000];
    const screen: [number, number] = [s[0] + (r() - 0.5) * 30, 1000 - s[1] + (r() - 0.5) * 30];
    if (k % 3 === 0) {
      const i = 500 + k;
      const old = items[i];
      items[i] = itemOf(plainCurve(i, r() * 1000, r() * 1000, r));
      scene.revision++;
      log.add(scene.revision, old, items[i]);
    }
    move(now, scene, screen);
    if (k % 5 === 0) prepareSnapsNear(scene, project, screen, radius, 12, 3);
  }
}

test('pointer moves over a real drawing', async () => {
  warmUp();
  const lines: string[] = [];
  for (const count of [10_000, 100_000]) {
    const items = realDrawing(count);
    // Like the drawing scene: a revision and the list of changes behind it.
    const log = new PickChangeLog<SnapItem>();
    const scene = { drawn: items, snapsOf: (it: SnapItem) => it.snaps, revision: 1, changesSince: (r: number) => log.since(r) };
    // Before, the drawing scene reached the viewport without a revision.
    const sceneBefore = { drawn: items, snapsOf: (it: SnapItem) => it.snaps };
    const spots = [pathSpot, strokeSpot];
    const at = (k: number): [number, number] => {
      const s = spots[k % 2];
      return [s[0] + (rnd() - 0.5) * 6, 1000 - s[1] + (rnd() - 0.5) * 6];
    };
    const loadB = stats(await timeEach(1, () => move(was, sceneBefore, at(0))));
    // A move that comes before idle time prepared anything: it follows the scene itself. (The
    // viewport's hover does one slice of that and puts its cursor off: bench/idle-preparation.mjs.)
    const early = { ...scene };
    lines.push(fmt(`${count} entities, first move before preparation`, stats(await timeEach(1, () => move(now, early, at(0)))), loadB));
    // The viewport prepares picking in slices of idle time after loading; the code as it was on a drawing of its own.
    const slicesNow = await timeSlices(() => preparePicking(scene, 3));
    const other = { drawn: realDrawing(count, seededRandom(count)), snapsOf: (it: SnapItem) => it.snaps, revision: 1 };
    const slicesBefore = await timeSlices(() => idleBefore.preparePicking(other, 3));
    lines.push(sliceRow(`${count} entities, idle preparation (3 ms slices)`, slicesNow, slicesBefore, 3));
    const loadA = stats(await timeEach(1, () => move(now, scene, at(0))));
    lines.push(fmt(`${count} entities, first move after loading`, loadA, loadB));
    const near = pickItemsNear(scene, project, at(0), 13.5).length;
    lines.push(`(${near} entities within the near radius at the crossing)`);
    const b = stats(await timeEach(count > 10_000 ? 10 : 100, (k) => move(was, sceneBefore, at(k))));
    const a = stats(await timeEach(100, (k) => move(now, scene, at(k))));
    lines.push(fmt(`${count} entities, move at a crossing`, a, b));
    // The first move after an edit: one entity replaced by a new record.
    let edit = 0;
    const editAt = () => {
      const i = 500 + (edit++ % 700) * 13;
      const old = items[i];
      items[i] = itemOf(plainCurve(i, rnd() * 1000, rnd() * 1000, rnd));
      scene.revision++;
      log.add(scene.revision, old, items[i]);
    };
    // The edit itself (a new item record) is made before the clock starts.
    const eb = stats(await timeEach(count > 10_000 ? 5 : 20, (k) => move(was, sceneBefore, at(k)), editAt));
    // The old code's edits are followed first, as idle time between them would: each move
    // measured next comes after exactly one edit.
    while (!preparePicking(scene, 3));
    const ea = stats(await timeEach(100, (k) => move(now, scene, at(k)), editAt));
    lines.push(fmt(`${count} entities, first move after an edit`, ea, eb));
  }
  console.log(lines.join('\n'));
});

test('pointer moving across a real drawing, with and without idle time between moves', async () => {
  warmUp();
  // Towards each crossing from 100 px away in steps of 4 px, then 25 moves around it within 4 px.
  const walk = (r: () => number): [number, number][] => {
    const out: [number, number][] = [];
    for (const spot of [pathSpot, strokeSpot]) {
      const c: [number, number] = [spot[0], 1000 - spot[1]];
      for (let k = 25; k > 0; k--) out.push([c[0] - 3 * k, c[1] - 2.7 * k]);
      let d: [number, number] = [0, 0];
      for (let k = 0; k < 25; k++) {
        d = [Math.max(-4, Math.min(4, d[0] + (r() - 0.5) * 3)), Math.max(-4, Math.min(4, d[1] + (r() - 0.5) * 3))];
        out.push([c[0] + d[0], c[1] + d[1]]);
      }
    }
    return out;
  };
  const moves = walk(seededRandom(11));
  const lines: string[] = [];
  for (const count of [10_000, 100_000]) {
    // The same drawing made anew for each run, so that no run finds what another worked out.
    const fresh = () => {
      const items = realDrawing(count, seededRandom(4048));
      return { drawn: items, snapsOf: (it: SnapItem) => it.snaps, revision: 1 };
    };
    const loaded = () => {
      const scene = fresh();
      while (!preparePicking(scene, 3));
      return scene;
    };
    const sceneBefore = fresh();
    const beforeMoves = count > 10_000 ? moves.filter((_, k) => k % 5 === 0) : moves;
    const b = stats(await timeEach(beforeMoves.length, (k) => move(was, { drawn: sceneBefore.drawn, snapsOf: sceneBefore.snapsOf }, beforeMoves[k])));
    const plain = loaded();
    lines.push(fmt(`${count} entities, across, no idle time between`, stats(await timeEach(moves.length, (k) => move(now, plain, moves[k]))), b));
    const ahead = loaded();
    const slices: number[] = [];
    const a = stats(
      await timeEach(moves.length, (k) => {
        move(now, ahead, moves[k]);
      }, (k) => {
        // The idle slice after the move before this one.
        if (k === 0) return;
        const t0 = performance.now();
        prepareSnapsNear(ahead, project, moves[k - 1], 9, 12, 3);
        slices.push(performance.now() - t0);
      }),
    );
    lines.push(fmt(`${count} entities, across, 3 ms idle between`, a, b));
    const sl = spread(slices);
    lines.push(`${count} entities, idle slices between moves: median ${sl.median.toFixed(2)} ms, worst ${sl.worst.toFixed(2)} ms`);
    // The idle slices alone, as many as each position of the walk asks for, now and with the code as it was.
    const slicesAt = (prepare: typeof prepareSnapsNear, scene: ReturnType<typeof fresh>) => {
      let k = 0;
      return timeSlices(() => {
        if (prepare(scene, project, moves[k], 9, 12, 3)) k++;
        return k >= moves.length;
      });
    };
    const nearNow = loaded();
    const nearBefore = fresh();
    while (!idleBefore.preparePicking(nearBefore, 3));
    lines.push(sliceRow(`${count} entities, idle slices along the walk`, await slicesAt(prepareSnapsNear, nearNow), await slicesAt(idleBefore.prepareSnapsNear, nearBefore), 3));
  }
  console.log(lines.join('\n'));
});
