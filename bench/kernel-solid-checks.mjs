// What the check that an operation asked for a solid stores a valid closed solid costs each
// operation: the operation's own time (median, the check included) against the time of the
// check alone on its result, without and with the self-intersection part, measured in the
// same run on the same shapes. Representative inputs: the sizes of everyday parts, and a plate
// with 100 holes for the Booleans' worst case.
//
//   node bench/kernel-solid-checks.mjs [runs]
//
// The kernel is build/main's (scripts/build); QUARVEL_KERNEL=<path> picks another one.
import { performance } from 'node:perf_hooks';
import { median, startKernel } from './kernel-pipe.mjs';

process.env.QUARVEL_TEST = '1';
const runs = Number(process.argv[2] ?? 7);
const k = await startKernel();
const call = async (op, ...args) => (await k.call(op, args)).result;

const xy = (offset = 0) => ({ kind: 'xy', offset });
const circle = (cx, cy, r, plane = xy()) => ({ curve: { type: 'circle', center: [cx, cy], radius: r }, plane });
const rect = (x0, y0, x1, y1) => ({ curve: { type: 'polyline', closed: true, points: [[x0, y0], [x1, y0], [x1, y1], [x0, y1]] }, plane: xy() });
const xz = { kind: 'xz', offset: 0 };
const path = { curve: { type: 'nurbs', degree: 3, points: [[0, 0], [10, 30], [40, 30], [60, 60]], knots: [0, 0, 0, 0, 1, 1, 1, 1] }, plane: xz };

const box = await call('box', [0, 0, 0], [40, 30, 20]);
const rounded = await call('fillet', box, [...Array(12).keys()], 3);
const plate = await call('box', [0, 0, 0], [200, 200, 10]);
const pins = [];
for (let i = 0; i < 100; i++) pins.push(await call('cylinder', [10 + 20 * (i % 10), 10 + 20 * Math.floor(i / 10), -1], [0, 0, 12], 4));
const peg = await call('cylinder', [20, 15, 10], [0, 0, 30], 6);
const surface = await call('extrude', [{ curve: { type: 'arc', center: [0, 0], radius: 25, start: 0, sweep: Math.PI }, plane: xy() }], 40);

const cases = [
  ['loft', () => call('loft', [circle(0, 0, 20), rect(-10, -10, 10, 10), circle(0, 0, 15, xy(30))].map((p, i) => (i === 1 ? { ...p, plane: xy(15) } : p)), true), false],
  ['sweep', () => call('sweep', [{ ...circle(0, 0, 3), plane: { kind: 'xy', offset: 0 } }], path, true), true],
  ['pipe', () => call('pipe', path, 4, 2), true],
  ['revolve', () => call('revolve', [rect(10, 0, 30, 20)], [0, 0, 0], [0, 1, 0], 360), false],
  ['shell', () => call('shell', box, [0], 2), false],
  ['thicken', () => call('thicken', surface, 3), false],
  ['pullFace', () => call('pullFace', box, 5, 5), false],
  ['union', () => call('boolean', 'union', [rounded], [peg]), false],
  ['plate − 100 holes', () => call('boolean', 'difference', [plate], pins), false],
];

console.log(`runs: ${runs}, median milliseconds\n`);
console.log('operation'.padEnd(20), 'op'.padStart(8), 'check'.padStart(8), 'ratio'.padStart(7), '+ self-int.'.padStart(12), 'ratio'.padStart(7), ' used');
for (const [name, op, fold] of cases) {
  const opTimes = [];
  const checkTimes = [];
  const foldTimes = [];
  for (let r = 0; r < runs + 1; r++) {
    const t0 = performance.now();
    const id = await op();
    const ms = performance.now() - t0;
    const check = await call('testSolidCheck', id, false);
    const full = await call('testSolidCheck', id, true);
    if (!check.valid || !full.valid) throw new Error(`${name}: result not valid`);
    await call('release', [id]);
    if (r === 0) continue; // warm-up
    opTimes.push(ms);
    checkTimes.push(check.ms);
    foldTimes.push(full.ms);
  }
  const o = median(opTimes);
  const c = median(checkTimes);
  const f = median(foldTimes);
  console.log(
    name.padEnd(20), o.toFixed(1).padStart(8), c.toFixed(1).padStart(8), `${(c / o).toFixed(2)}x`.padStart(7),
    f.toFixed(1).padStart(12), `${(f / o).toFixed(2)}x`.padStart(7), fold ? ' check + self-intersection' : ' check',
  );
}
k.stop();
