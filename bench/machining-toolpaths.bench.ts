// 2D tool paths of a part with 100 features: pockets with islands, contours
// with tabs and 50 holes, through the pure-TS offset stand-in (the kernel's
// offsets are not part of this measurement). The target is under 1 s for the
// whole part. Prints the time per feature and how it grows: the same part
// scaled to 25, 50, 100 and 200 features, each ratio against the 25-feature
// run measured in the same session.
import { test } from 'vitest';
import type { Curve2D } from '../web/geometry/curve';
import type { CamOperation } from '../web/machining/cam-job';
import { defaultMachineSettings, defaultStock, newOperation } from '../web/machining/cam-job';
import { fakeCamOffset } from '../web/machining/testing/offset-fake';
import { computeToolpath } from '../web/machining/toolpath-2d';
import { makeTool } from '../web/machining/tools';

const tool = makeTool('endmill', 'em6', 1);
const machine = defaultMachineSettings();

function op(kind: CamOperation['kind'], patch: Partial<CamOperation>): CamOperation {
  return { ...newOperation(kind, tool, defaultStock(), kind, 0), rpm: 18000, feed: 1500, plungeFeed: 400, targets: ['x'], ...patch };
}

const rect = (x: number, y: number, w: number, h: number): Curve2D => ({
  type: 'polyline',
  points: [[x, y], [x + w, y], [x + w, y + h], [x, y + h]],
  closed: true,
});

/** features/4 pockets with an island, features/4 contours with tabs, features/2 holes. */
async function part(features: number): Promise<number> {
  const pockets = features / 4;
  const contours = features / 4;
  const holes = features / 2;
  let moves = 0;
  for (let i = 0; i < pockets; i++) {
    const x = (i % 10) * 80;
    const y = Math.floor(i / 10) * 80;
    const r = await computeToolpath({
      op: op('pocket', { depth: 6, stepdown: 3, stepover: 2.4 }),
      tool,
      curves: [rect(x, y, 60, 40), { type: 'circle', center: [x + 30, y + 20], radius: 5 }],
      machine,
      offset: fakeCamOffset,
    });
    moves += r.moves.length;
  }
  for (let i = 0; i < contours; i++) {
    const x = (i % 10) * 80;
    const y = 1000 + Math.floor(i / 10) * 80;
    const r = await computeToolpath({
      op: op('contour', { depth: 18, stepdown: 6, tabs: { enabled: true, count: 4, width: 6, height: 2 } }),
      tool,
      curves: [rect(x, y, 60, 40)],
      machine,
      offset: fakeCamOffset,
    });
    moves += r.moves.length;
  }
  const circles: Curve2D[] = [];
  for (let i = 0; i < holes; i++) circles.push({ type: 'circle', center: [(i % 10) * 20, 2000 + Math.floor(i / 10) * 20], radius: i % 2 ? 3.05 : 5 });
  const d = await computeToolpath({ op: op('drill', { depth: 18, stepdown: 3 }), tool, curves: circles, machine, offset: fakeCamOffset });
  moves += d.moves.length;
  return moves;
}

async function time(features: number): Promise<{ ms: number; moves: number }> {
  await part(features);
  let best = Infinity;
  let moves = 0;
  for (let i = 0; i < 3; i++) {
    const t0 = performance.now();
    moves = await part(features);
    best = Math.min(best, performance.now() - t0);
  }
  return { ms: best, moves };
}

test('tool paths of a 100-feature part', async () => {
  const rows: string[] = [];
  const base = await time(24);
  for (const n of [24, 48, 100, 200]) {
    const r = n === 24 ? base : await time(n);
    rows.push(
      `${String(n).padStart(4)} features: ${r.ms.toFixed(1).padStart(7)} ms, ${(r.ms / n).toFixed(2)} ms per feature, ` +
        `ratio to 24 features ${(r.ms / base.ms).toFixed(2)} (features ×${(n / 24).toFixed(2)}), ${r.moves} moves`,
    );
  }
  rows.push('target: 100 features under 1000 ms');
  console.log(rows.join('\n'));
});
