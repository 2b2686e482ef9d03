// Pockets with many islands through the real kernel: a square pocket with round islands
// (r 5 on a 25 mm grid, 100 × 100 mm for 16), 6 mm end mill, stepover 2.4, at three sizes ten times apart in
// area (16, 144 and 1,600 islands). Targets: the 144-island pocket under 1 s, and at most
// ×12 per tenfold of area. Prints each time and the growth, and the same pockets through
// a baseline kernel in the same run when QUARVEL_BASELINE_KERNEL names one (a kernel built
// from an earlier commit); a baseline pocket that takes longer than the cap is stopped and
// printed as "> cap".
//   npx vitest run --config bench/machining-bench.config.ts bench/machining-pocket-islands.bench.ts
import { existsSync } from 'node:fs';
import { test } from 'vitest';
import type { Curve2D } from '../web/geometry/curve';
import { GeometryWorkerClient } from '../web/kernel/geometry-worker-client';
import { defaultMachineSettings, defaultStock, newOperation } from '../web/machining/cam-job';
import { kernelCamOffset } from '../web/machining/kernel-offset';
import { computeToolpath } from '../web/machining/toolpath-2d';
import { makeTool } from '../web/machining/tools';
import { KernelProcess, kernelPath } from '../web/kernel/testing/kernel-process';

const tool = makeTool('endmill', 'em6', 1);
const op = { ...newOperation('pocket', tool, defaultStock(), 'p', 0), depth: 3, stepdown: 3, stepover: 2.4, rpm: 18000, feed: 1200, plungeFeed: 300 };
const baselineCapSeconds = Number(process.env.QUARVEL_BASELINE_CAP ?? 120);

/** An n × n grid of islands in a square pocket with 25 mm between island centres. */
function pocket(n: number): Curve2D[] {
  const size = 25 * n;
  const curves: Curve2D[] = [{ type: 'polyline', points: [[0, 0], [size, 0], [size, size], [0, size]], closed: true }];
  for (let i = 0; i < n; i++) for (let j = 0; j < n; j++) curves.push({ type: 'circle', center: [12.5 + 25 * i, 12.5 + 25 * j], radius: 5 });
  return curves;
}

/** Seconds for the pocket's tool path with the kernel at `path`, or null past the cap. */
async function timePocket(path: string, n: number, cap = Infinity): Promise<{ seconds: number | null; moves: number }> {
  let kernel: KernelProcess | null = null;
  const geo = new GeometryWorkerClient(() => (kernel = new KernelProcess(path)));
  const offset = kernelCamOffset((name, ...args) => geo.call(name, ...args));
  // Start the process and warm it up on a small pocket first.
  await computeToolpath({ op, tool, curves: pocket(1), machine: defaultMachineSettings(), offset });
  const t0 = performance.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const capped = new Promise<null>((resolve) => {
    if (Number.isFinite(cap)) timer = setTimeout(() => resolve(null), cap * 1000);
  });
  const work = computeToolpath({ op, tool, curves: pocket(n), machine: defaultMachineSettings(), offset });
  // A capped run's kernel is stopped below; its request then fails unheard.
  work.catch(() => undefined);
  const result = await Promise.race([work, capped]);
  clearTimeout(timer);
  (kernel as KernelProcess | null)?.terminate();
  return result === null ? { seconds: null, moves: 0 } : { seconds: (performance.now() - t0) / 1000, moves: result.moves.length };
}

test('pockets with 16, 144 and 1,600 islands', async () => {
  if (!kernelPath) throw new Error('Geometriekern nicht gebaut: erst scripts/build ausführen.');
  const baseline = process.env.QUARVEL_BASELINE_KERNEL;
  const sizes = (process.env.QUARVEL_BENCH_SIZES ?? "4,12,40").split(",").map(Number);
  const rows: string[] = [];
  let previous: number | null = null;
  for (const n of sizes) {
    const now = await timePocket(kernelPath, n);
    const growth = previous !== null && now.seconds !== null ? ` ×${(now.seconds / previous).toFixed(1)} per tenfold area` : '';
    let line = `${String(n * n).padStart(5)} islands: ${(now.seconds ?? 0).toFixed(3)} s (${now.moves} moves)${growth}`;
    if (baseline && existsSync(baseline)) {
      const old = await timePocket(baseline, n, baselineCapSeconds);
      line +=
        old.seconds === null
          ? `; baseline > ${baselineCapSeconds} s`
          : `; baseline ${old.seconds.toFixed(3)} s, ×${(old.seconds / (now.seconds ?? 1)).toFixed(1)} of now`;
    }
    rows.push(line);
    previous = now.seconds;
  }
  console.log(['Pockets with islands (25 mm grid, r 5, 6 mm end mill, stepover 2.4):', ...rows].join('\n'));
}, 3_600_000);
