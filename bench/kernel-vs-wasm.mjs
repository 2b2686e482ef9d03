// The native kernel process against Open CASCADE compiled to WebAssembly (opencascade.js in
// Node), on the same shapes, measured in one run. Native times are request-to-reply through
// the process's pipes (the path the application takes); WebAssembly times are direct calls.
//
//   node bench/kernel-vs-wasm.mjs [runs]
//
// The machine may be shared: the sides run in turn within every case, each figure is a median,
// and the load average is printed at the start and the end.
//
// The kernel is build/main's (scripts/build), else build/kernel's; QUARVEL_KERNEL=<path> picks
// another one. QUARVEL_KERNEL_BEFORE=<path> measures an earlier build of the kernel in the same
// run, case by case beside the current one (columns "before" and its ratio).
//
// The WebAssembly package is installed by this benchmark alone, into a temporary folder.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import v8 from 'node:v8';
import vm from 'node:vm';
import { median, startKernel } from './kernel-pipe.mjs';

const require = createRequire(import.meta.url);
const runs = Number(process.argv[2] ?? 5);

function loadWasmKernel() {
  const dir = join(tmpdir(), 'quarvel-bench-opencascade-js');
  const dist = join(dir, 'node_modules/opencascade.js/dist');
  if (!existsSync(join(dist, 'opencascade.wasm.wasm'))) {
    mkdirSync(dir, { recursive: true });
    console.log(`installing opencascade.js into ${dir} …`);
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--prefix', dir, 'opencascade.js@1.1.1'], {
      stdio: 'inherit',
    });
  }
  // The package ships an ES module that loads its files with require(); a CommonJS copy runs
  // in Node as it is.
  const cjs = join(dist, 'opencascade.node.cjs');
  if (!existsSync(cjs)) {
    const source = readFileSync(join(dist, 'opencascade.wasm.js'), 'utf8');
    writeFileSync(cjs, source.replace(/^export default opencascade;$/m, 'module.exports = opencascade;'));
  }
  const factory = require(cjs);
  return factory({
    wasmBinary: readFileSync(join(dist, 'opencascade.wasm.wasm')),
    print: () => {},
    printErr: () => {},
  });
}

const xy = { kind: 'xy', offset: 0 };
const circle = (cx, cy, r, plane = xy) => ({ curve: { type: 'circle', center: [cx, cy], radius: r }, plane });
const rect = (x0, y0, x1, y1) => ({
  curve: { type: 'polyline', points: [[x0, y0], [x1, y0], [x1, y1], [x0, y1]], closed: true },
  plane: xy,
});
const allEdges = [...Array(12).keys()];

// Each native case returns the handles it made (released afterwards) and the final one.
const nativeCases = {
  box: async (k) => [(await k.call('box', [[0, 0, 0], [10, 10, 10]])).result],
  cylinder: async (k) => [(await k.call('cylinder', [[0, 0, 0], [0, 0, 20], 5])).result],
  extrudeHoles: async (k) => [
    (await k.call('extrude', [[rect(0, 0, 60, 40), circle(15, 20, 5), circle(45, 20, 5)], 10])).result,
  ],
  revolve: async (k) => [(await k.call('revolve', [[rect(5, 0, 10, 10)], [0, 0, 0], [0, 1, 0], 360])).result],
  loft: async (k) => [
    (await k.call('loft', [[circle(0, 0, 5), circle(0, 0, 5, { kind: 'xy', offset: 10 })], true])).result,
  ],
  sweep: async (k) => {
    const path = { curve: { type: 'line', a: [0, 0], b: [0, 20] }, plane: { kind: 'xz', offset: 0 } };
    return [(await k.call('sweep', [[circle(0, 0, 1)], path, true])).result];
  },
  union: (k) => boolCase(k, 'union'),
  difference: (k) => boolCase(k, 'difference'),
  intersection: (k) => boolCase(k, 'intersection'),
  plate100: async (k) => {
    const plate = (await k.call('box', [[0, 0, 0], [200, 200, 10]])).result;
    const holes = [];
    for (let i = 0; i < 10; i++) {
      for (let j = 0; j < 10; j++) holes.push((await k.call('cylinder', [[10 + 20 * i, 10 + 20 * j, -1], [0, 0, 12], 3])).result);
    }
    return [plate, ...holes, (await k.call('boolean', ['difference', [plate], holes])).result];
  },
  fillet12: (k) => edgeCase(k, 'fillet', 2),
  chamfer12: (k) => edgeCase(k, 'chamfer', 1),
  shell: async (k) => {
    const b = (await k.call('box', [[0, 0, 0], [20, 20, 10]])).result;
    return [b, (await k.call('shell', [b, [5], 1])).result];
  },
};

async function boolCase(k, kind) {
  const b = (await k.call('box', [[0, 0, 0], [20, 20, 10]])).result;
  const c = (await k.call('cylinder', [[10, 10, -1], [0, 0, 12], 3])).result;
  return [b, c, (await k.call('boolean', [kind, [b], [c]])).result];
}

async function edgeCase(k, op, size) {
  const b = (await k.call('box', [[0, 0, 0], [20, 20, 10]])).result;
  return [b, (await k.call(op, [b, allEdges, size])).result];
}

// Meshing: the body is made once, then only the `mesh` request (native) or the meshing and the
// extraction of the same display data (WebAssembly) is timed. Deflection null = the kernel's
// default for the body's size, which the WebAssembly side is given explicitly.
const meshCases = {
  // A small filleted body at the default tolerance.
  meshSmall: {
    native: async (k) => filleted(k, [20, 20, 10], 2),
    wasm: (ops) => ops.filletedBox(20, 20, 10, 2),
    deflection: null,
  },
  // A larger filleted body meshed fine enough for about 100,000 triangles.
  mesh100k: {
    native: async (k) => filleted(k, [120, 80, 40], 8),
    wasm: (ops) => ops.filletedBox(120, 80, 40, 8),
    deflection: 0.00085,
  },
  meshPlate100: {
    native: async (k) => (await nativeCases.plate100(k)).at(-1),
    wasm: (ops) => ops.plate100(),
    deflection: null,
  },
};

async function filleted(k, size, radius) {
  const b = (await k.call('box', [[0, 0, 0], size])).result;
  const f = (await k.call('fillet', [b, allEdges, radius])).result;
  await k.call('release', [[b]]);
  return f;
}

function defaultDeflection(bbox) {
  const d = Math.hypot(bbox[1][0] - bbox[0][0], bbox[1][1] - bbox[0][1], bbox[1][2] - bbox[0][2]);
  return Math.min(1, Math.max(0.02, d * 0.0004));
}

// One timed run of each side. The sides take turns run by run, so a change in the machine's
// load during a case falls on all of them alike; the first round of every case only warms up.
async function nativeRun(k, name) {
  const t0 = performance.now();
  const ids = await nativeCases[name](k);
  const ms = performance.now() - t0;
  const { volume, faces } = (await k.call('info', [ids[ids.length - 1]])).result;
  await k.call('release', [ids]);
  return { ms, volume, faces };
}

function wasmRun(ops, name) {
  const t0 = performance.now();
  const shape = ops[name]();
  return { ms: performance.now() - t0, volume: ops.volume(shape), faces: ops.faces(shape) };
}

async function nativeMeshRun(k, id, args) {
  const t0 = performance.now();
  const mesh = (await k.call('mesh', [id, ...args])).result;
  return { ms: performance.now() - t0, triangles: mesh.indices.length / 3, bbox: mesh.bbox };
}

function wasmMeshRun(ops, shape, deflection) {
  const t0 = performance.now();
  const mesh = ops.mesh(shape, deflection, 0.35);
  return { ms: performance.now() - t0, triangles: mesh.indices.length / 3 };
}

// Runs `count` timed rounds after one warm-up round; each round calls every side in turn.
// With `rewarm` a side's timed run follows an untimed one of its own, so that a quick case is
// not measured on caches and threads the other side's turn has made cold. Returns per side
// the median time, the last run's result and the number of timed runs.
// A quick case (one with `rewarm`) goes on with more rounds until its timed rounds have taken
// `quickBudgetMs`, up to `quickMaxRounds`: on a shared machine a run of a few milliseconds
// varies by half from one to the next, and the median of seven of them was left to chance.
// Every side of a case gets the same number of runs.
// Both sides run in this one Node process: garbage left by one side's run is collected before
// the next timed run, so that neither side pays for the other's.
v8.setFlagsFromString('--expose-gc');
const collectGarbage = vm.runInNewContext('gc');

const quickBudgetMs = 10000;
const quickMaxRounds = 41;

async function interleaved(sides, count, rewarm) {
  const times = sides.map(() => []);
  const last = [];
  let started = 0;
  const more = (round) =>
    round <= count || (rewarm && round <= quickMaxRounds && performance.now() - started < quickBudgetMs);
  for (let round = 0; more(round); round++) {
    if (round === 1) started = performance.now();
    for (let i = 0; i < sides.length; i++) {
      collectGarbage();
      if (rewarm && round > 0) await sides[i]();
      const r = await sides[i]();
      if (round > 0) times[i].push(r.ms);
      last[i] = r;
    }
  }
  return last.map((r, i) => ({ ...r, ms: median(times[i]), runs: times[i].length }));
}

const { ops } = require('./kernel-wasm-ops.cjs');
const oc = await loadWasmKernel();
const wasm = ops(oc);
const kernel = await startKernel();
const before = process.env.QUARVEL_KERNEL_BEFORE ? await startKernel(process.env.QUARVEL_KERNEL_BEFORE) : null;

const load = () => loadavg().map((l) => l.toFixed(1)).join(' / ');
const slowRuns = Math.min(runs, 3);
const columns = ['case'.padEnd(14), 'runs'.padStart(4), 'native'.padStart(9), 'wasm'.padStart(10), 'ratio'.padStart(8)];
if (before) columns.push('before'.padStart(9), 'ratio'.padStart(8));
console.log(`machine: ${cpus().length} threads, load average (1 / 5 / 15 min) at start ${load()}`);
console.log(`runs per case: ${runs} (meshPlate100: ${slowRuns}; quick cases go on for ${quickBudgetMs / 1000} s, at most`);
console.log(`${quickMaxRounds} runs), native and WebAssembly in turn,`);
console.log('median milliseconds, ratio = wasm / native\n');
console.log(...columns, '  results');
let worst = Infinity;
const row = (name, count, native, wasmMs, earlier, same) => {
  const ratio = wasmMs / native;
  worst = Math.min(worst, ratio);
  const cells = [name.padEnd(14), String(count).padStart(4), native.toFixed(2).padStart(9), wasmMs.toFixed(2).padStart(10), `${ratio.toFixed(1)}x`.padStart(8)];
  if (earlier !== null) cells.push(earlier.toFixed(2).padStart(9), `${(wasmMs / earlier).toFixed(1)}x`.padStart(8));
  console.log(...cells, ' ', same);
};
for (const name of Object.keys(nativeCases)) {
  const sides = [() => nativeRun(kernel, name), async () => wasmRun(wasm, name)];
  if (before) sides.push(() => nativeRun(before, name));
  // Every case takes all runs, the slow plate with a hundred holes too: its native time varies
  // by a third from run to run on a shared machine, and three runs left its median to chance.
  const [n, w, b] = await interleaved(sides, runs, name !== 'plate100');
  const equal = (x) => Math.abs(x.volume - w.volume) <= 1e-6 * Math.max(1, x.volume) && x.faces === w.faces;
  const same =
    equal(n) && (!b || equal(b))
      ? `equal volumes and faces (${n.faces})`
      : `${n.volume}, ${n.faces} faces vs ${w.volume}, ${w.faces}${b ? ` (before ${b.volume}, ${b.faces})` : ''}`;
  row(name, n.runs, n.ms, w.ms, b ? b.ms : null, same);
}
for (const name of Object.keys(meshCases)) {
  const c = meshCases[name];
  const count = name === 'meshPlate100' ? slowRuns : runs;
  const nativeId = await c.native(kernel);
  const beforeId = before ? await c.native(before) : null;
  const args = c.deflection === null ? [] : [c.deflection, 0.35];
  const deflection = c.deflection ?? defaultDeflection((await nativeMeshRun(kernel, nativeId, args)).bbox);
  const shape = c.wasm(wasm);
  const sides = [() => nativeMeshRun(kernel, nativeId, args), async () => wasmMeshRun(wasm, shape, deflection)];
  if (before) sides.push(() => nativeMeshRun(before, beforeId, args));
  const [n, w, b] = await interleaved(sides, count, name === 'meshSmall');
  const same =
    n.triangles === w.triangles && (!b || b.triangles === n.triangles)
      ? `equal (${n.triangles} triangles)`
      : `${n.triangles} vs ${w.triangles} triangles${b ? ` (before ${b.triangles})` : ''}`;
  row(name, n.runs, n.ms, w.ms, b ? b.ms : null, same);
}
console.log(`\nload average at the end ${load()}`);
console.log(`\nsmallest ratio: ${worst.toFixed(1)}x`);
kernel.stop();
before?.stop();
process.exit(0);
