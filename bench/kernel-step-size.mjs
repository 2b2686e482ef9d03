// The STEP copy written at every project save (`stepFromBreps`) against the number of bodies:
// 1, 10 and 100 filleted boxes, each placed beside the last. The time of one request for n
// bodies is compared with n requests of one body each, measured in the same run (a copy that
// grows linearly stays near 1x; one that grows with the square of n drifts towards n).
//
//   node bench/kernel-step-size.mjs [runs]
//
// The kernel is build/main's (scripts/build), else build/kernel's; QUARVEL_KERNEL=<path> picks
// another one.
import { performance } from 'node:perf_hooks';
import { median, startKernel } from './kernel-pipe.mjs';

const runs = Number(process.argv[2] ?? 3);
const sizes = [1, 10, 100];
const kernel = await startKernel();

const box = (await kernel.call('box', [[0, 0, 0], [20, 20, 10]])).result;
const filleted = (await kernel.call('fillet', [box, [...Array(12).keys()], 2])).result;
const brep = (await kernel.call('toBrep', [filleted])).result;
await kernel.call('release', [[box, filleted]]);
const placed = (i) => [1, 0, 0, 30 * i, 0, 1, 0, 0, 0, 0, 1, 0];

async function timed(call) {
  const times = [];
  let text = '';
  for (let r = 0; r < runs + 1; r++) {
    const t0 = performance.now();
    text = await call();
    if (r > 0) times.push(performance.now() - t0); // the first run warms up
  }
  return { ms: median(times), text };
}

console.log(`runs per size: ${runs}, median milliseconds\n`);
console.log('bodies'.padStart(6), 'one request'.padStart(12), 'per body'.padStart(9), 'n x one'.padStart(9), 'ratio'.padStart(7), '  STEP kB');
for (const n of sizes) {
  const all = await timed(async () => {
    const texts = Array.from({ length: n }, () => brep);
    return (await kernel.call('stepFromBreps', [texts, texts.map((_, i) => placed(i))])).result;
  });
  const single = await timed(async () => {
    let last = '';
    for (let i = 0; i < n; i++) last = (await kernel.call('stepFromBreps', [[brep], [placed(i)]])).result;
    return last;
  });
  const ratio = all.ms / single.ms;
  console.log(
    String(n).padStart(6),
    all.ms.toFixed(1).padStart(12),
    (all.ms / n).toFixed(2).padStart(9),
    single.ms.toFixed(1).padStart(9),
    `${ratio.toFixed(2)}x`.padStart(7),
    ' ',
    (all.text.length / 1024).toFixed(0),
  );
}
kernel.stop();
process.exit(0);
