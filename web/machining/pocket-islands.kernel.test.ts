// Pockets with islands against the real kernel process: every ring of the tool path stays in
// the area the cutter may reach, between the outline and the islands, also once the rings
// around the islands meet the rings along the wall. Skipped when the kernel has not been built.
import { describe, expect, it } from 'vitest';
import { flattenArcSegment } from '../geometry/contour';
import type { Curve2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import { describeWithKernel, kernelClientForTests } from '../kernel/testing/kernel-process';
import type { CamJob } from './cam-job';
import { defaultMachineSettings, defaultStock, newOperation } from './cam-job';
import { writeGcode } from './gcode';
import { checkNcProgram, ncContextFor } from './testing/nc-check';
import { kernelCamOffset } from './kernel-offset';
import type { ToolpathMove } from './toolpath';
import { computeToolpath } from './toolpath-2d';
import type { Tool } from './tools';
import { makeTool } from './tools';

const geo = kernelClientForTests();
const offset = kernelCamOffset((op, ...args) => geo.call(op, ...args));
const plane = { kind: 'xy' as const, offset: 0 };
const mill: Tool = makeTool('endmill', 'em6', 1);

interface Island {
  c: Vec2;
  r: number;
}

/** The XY points the feed and arc moves of a move list pass through, arcs flattened finely. */
function cuttingPoints(moves: readonly ToolpathMove[]): Vec2[] {
  const pts: Vec2[] = [];
  let at: Vec2 = [0, 0];
  for (const m of moves) {
    const to: Vec2 = [m.to[0], m.to[1]];
    if (m.t === 'arc' && m.c) pts.push(...flattenArcSegment({ type: 'arc', a: at, b: to, c: m.c, cw: !!m.cw }, 0.001));
    else if (m.t === 'feed') {
      for (let k = 1; k <= 20; k++) pts.push([at[0] + ((to[0] - at[0]) * k) / 20, at[1] + ((to[1] - at[1]) * k) / 20]);
    }
    at = to;
  }
  return pts;
}

/** How far the tool centre comes closer than its radius to the wall of a w × h pocket or to an island. */
function worstOverrun(pts: Vec2[], w: number, h: number, islands: Island[], radius: number): number {
  let worst = -Infinity;
  for (const [x, y] of pts) {
    const wall = Math.min(x, w - x, y, h - y);
    worst = Math.max(worst, radius - wall);
    for (const { c, r } of islands) worst = Math.max(worst, radius - (Math.hypot(x - c[0], y - c[1]) - r));
  }
  return worst;
}

describeWithKernel('pockets with islands and the real kernel', () => {
  it.each<[string, number, number, Island[]]>([
    ['one island in an 80 × 40 pocket', 80, 40, [{ c: [40, 20], r: 6 }]],
    ['an island off centre', 80, 40, [{ c: [25, 15], r: 6 }]],
    ['three islands in a row', 120, 40, [{ c: [30, 20], r: 6 }, { c: [60, 20], r: 8 }, { c: [90, 20], r: 6 }]],
    ['two islands side by side', 60, 60, [{ c: [20, 30], r: 5 }, { c: [40, 30], r: 5 }]],
  ])('keeps every ring of %s inside the pocket and off the islands', async (_name, w, h, islands) => {
    const outline: Curve2D = { type: 'polyline', points: [[0, 0], [w, 0], [w, h], [0, h]], closed: true };
    const curves: Curve2D[] = [outline, ...islands.map((i): Curve2D => ({ type: 'circle', center: i.c, radius: i.r }))];
    const op = { ...newOperation('pocket', mill, defaultStock(), 'p', 0), depth: 2, stepdown: 2, stepover: 2.4, rpm: 18000, feed: 1200, plungeFeed: 300 };
    const machine = defaultMachineSettings();
    const r = await computeToolpath({ op, tool: mill, curves, machine, offset });
    expect(r.warnings).toEqual([]);
    const job: CamJob = { stock: defaultStock(), machine, operations: [op], tools: [mill] };
    const text = writeGcode({ projectName: 'Tasche', tool: mill, paths: [{ name: op.name, path: r }], stock: job.stock, machine });
    expect(checkNcProgram(text, ncContextFor(job, mill, () => curves))).toEqual([]);
    const pts = cuttingPoints(r.moves);
    expect(worstOverrun(pts, w, h, islands, 3)).toBeLessThan(0.002);
    // The rings reach the middle between the islands and the wall, not only the first ring.
    const deepest = Math.max(...pts.map(([x, y]) => Math.min(x, w - x, y, h - y, ...islands.map(({ c, r: ir }) => Math.hypot(x - c[0], y - c[1]) - ir))));
    expect(deepest).toBeGreaterThan(6);
  });

  it('takes the rings of a free-form outline with an island without refusing them', async () => {
    const ellipse: Curve2D = { type: 'ellipse', center: [40, 25], rx: 40, ry: 25, rotation: 0.3, start: 0, sweep: 2 * Math.PI };
    const curves: Curve2D[] = [ellipse, { type: 'circle', center: [40, 25], radius: 6 }];
    const op = { ...newOperation('pocket', mill, defaultStock(), 'p', 0), depth: 2, stepdown: 2, stepover: 2.4, rpm: 18000, feed: 1200, plungeFeed: 300 };
    const r = await computeToolpath({ op, tool: mill, curves, machine: defaultMachineSettings(), offset });
    expect(r.warnings).toEqual([]);
    expect(r.moves.length).toBeGreaterThan(100);
  });

  it('bounds the area between the shrunk outline and the grown island, in two wires where it splits', async () => {
    const outline: Curve2D = { type: 'polyline', points: [[0, 0], [80, 0], [80, 40], [0, 40]], closed: true };
    const island: Curve2D = { type: 'circle', center: [40, 20], radius: 6 };
    const [apart, split, gone] = await offset([{ curve: outline, plane }, { curve: island, plane }], [-3, -9, -25], false);
    expect(Array.isArray(apart) && apart.length).toBe(2);
    expect(Array.isArray(split) && split.length).toBe(2);
    expect(gone).toEqual([]);
    // At −9 the outline shrinks to 9…71 × 9…31 and the island grows to r 15: two pieces left
    // and right of it, each within the shrunk rectangle and outside the grown circle.
    for (const wire of split as { a: Vec2; b: Vec2 }[][]) {
      for (const s of wire) {
        for (const p of [s.a, s.b]) {
          expect(p[0]).toBeGreaterThanOrEqual(9 - 1e-6);
          expect(p[0]).toBeLessThanOrEqual(71 + 1e-6);
          expect(p[1]).toBeGreaterThanOrEqual(9 - 1e-6);
          expect(p[1]).toBeLessThanOrEqual(31 + 1e-6);
          expect(Math.hypot(p[0] - 40, p[1] - 20)).toBeGreaterThanOrEqual(15 - 1e-6);
        }
      }
    }
  });
});
