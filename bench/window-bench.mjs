// What the benches that measure in the real window share: a drawing made in the page, the page's
// trace around an action, and this build measured next to a baseline build, each in a process
// of its own so that the two programs never run side by side.
import { execFileSync, spawnSync } from 'node:child_process';
import { loadavg } from 'node:os';

/**
 * Runs in the page (hand it to page.evaluate): clears the drawing (unless told not to) and adds
 * `count` lines, circles, arcs and polylines spread over the same 1000 × 600 field every bench
 * draws on, in `steps` undo steps named `label`.
 */
export function addMixedDrawing({ count, steps = 1, label = 'Benchmark', clear = true, clearSelection = false }) {
  const { doc } = globalThis.__ws;
  if (clear) doc.clearDrawing();
  const plane = { kind: 'xy', offset: 0 };
  for (let s = 0; s < steps; s++) {
    const requests = [];
    for (let i = (s * count) / steps; i < ((s + 1) * count) / steps; i++) {
      const x = (i * 37) % 1000;
      const y = (i * 53) % 600;
      const curve =
        i % 4 === 0
          ? { type: 'line', a: [x, y], b: [x + 15, y + 7] }
          : i % 4 === 1
            ? { type: 'circle', center: [x, y], radius: 4 + (i % 7) }
            : i % 4 === 2
              ? { type: 'arc', center: [x, y], radius: 6, start: 0, sweep: 2 }
              : { type: 'polyline', points: Array.from({ length: 12 }, (_, j) => [x + j, y + ((j * 7) % 5)]), closed: false };
      requests.push({ curve, plane });
    }
    doc.addEntities(requests, label);
  }
  if (clearSelection) doc.clearSelection();
}

/**
 * Runs in the page (hand it to page.evaluate): installs `globalThis.__mixedDrawingRequests(from,
 * to)`, which gives the add requests of entities from..to-1 of the drawing the frame and load
 * benches draw on the 1000 × 600 field: of every 100, 3 filled areas as imported from SVG (wavy
 * closed outlines of 60 segments, every third with a round hole in its group) and 3 sketch
 * strokes of 45 points (a marker, a chalk and an ink one), the rest lines, circles and arcs. An
 * entity depends on its index alone, so a drawing grown in parts equals one made at once. Made
 * in the page, so that the requests never cross the debugging connection.
 */
export function installMixedDrawing() {
  const plane = { kind: 'xy', offset: 0 };
  const brushes = [
    { brush: 'marker', color: '#c62828', opacity: 0.45, width: 5 },
    { brush: 'chalk', color: '#1565c0', opacity: 0.8, width: 3 },
    { brush: 'ink', color: '#202020', opacity: 1, width: 1.2 },
  ];
  globalThis.__mixedDrawingRequests = (from, to) => {
    const requests = [];
    for (let i = from; i < to; i++) {
      const x = (i * 37) % 1000;
      const y = (i * 53) % 600;
      const k = i % 100;
      if (k === 10 || k === 43 || k === 77) {
        const points = Array.from({ length: 60 }, (_, j) => {
          const a = (j / 60) * 2 * Math.PI;
          const r = 12 + 2 * Math.sin(5 * a + i);
          return [x + r * Math.cos(a), y + r * Math.sin(a)];
        });
        const group = k === 43 ? `svg${i}` : undefined;
        requests.push({ curve: { type: 'polyline', points, closed: true }, plane, group, paint: { fill: ['#e0584c', '#4fb0ff', '#ffd84d'][i % 3], fillOpacity: 0.8 } });
        if (group) requests.push({ curve: { type: 'circle', center: [x, y], radius: 4 }, plane, group, paint: { hole: true } });
        continue;
      }
      if (k === 25 || k === 60 || k === 92) {
        const points = Array.from({ length: 45 }, (_, j) => [x + j * 0.8, y + 6 * Math.sin(j / 6 + i)]);
        const style = brushes[k === 25 ? 0 : k === 60 ? 1 : 2];
        requests.push({ curve: { type: 'polyline', points, closed: false }, plane, sketch: { ...style, pressure: points.map((_, j) => 0.4 + 0.3 * Math.sin(j / 9)) } });
        continue;
      }
      const curve =
        i % 3 === 0
          ? { type: 'line', a: [x, y], b: [x + 15, y + 7] }
          : i % 3 === 1
            ? { type: 'circle', center: [x, y], radius: 4 + (i % 7) }
            : { type: 'arc', center: [x, y], radius: 6, start: 0, sweep: 2 };
      requests.push({ curve, plane });
    }
    return requests;
  };
}

/**
 * What `measure` gives, run on the program started with a new project open (its workspace's
 * context as `globalThis.__ws`); the program is ended after it, also when it fails. The harness
 * is loaded only here, so that a script that only starts the runs per build never loads it.
 */
export async function inNewProject(measure) {
  const { launchApp } = await import('../e2e/harness.mjs');
  const { newProjectWithContext } = await import('../e2e/app-helpers.mjs');
  const app = await launchApp();
  try {
    await newProjectWithContext(app);
    return await measure(app);
  } finally {
    await app.dispose();
  }
}

/** An SVG text of n paths as a drawing program writes outlines: a dozen Béziers and lines each, in groups. */
export function svgText(n) {
  const parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="300mm" height="200mm" viewBox="0 0 3000 2000">', '<g transform="translate(5 5)">'];
  for (let i = 0; i < n; i++) {
    const x = (i * 37) % 2900;
    const y = (i * 53) % 1900;
    let d = `M${x} ${y}`;
    for (let k = 0; k < 6; k++) d += ` c 3.5 ${1 + k} 6.25 -2 10 ${k % 3} l 2.5 ${k - 2}`;
    parts.push(`<path style="fill:none;stroke:#000000;stroke-width:0.26" d="${d} z"/>`);
    if (i % 100 === 99) parts.push('</g>', `<g transform="translate(${i % 7} 0)">`);
  }
  parts.push('</g>');
  parts.push('</svg>');
  return parts.join('\n');
}

/** The page's trace events (Chrome tracing over CDP) while `action` runs, and what it returned. */
export async function traced(cdp, categories, action) {
  const events = [];
  const collected = (e) => events.push(...e.value);
  cdp.on('Tracing.dataCollected', collected);
  await cdp.send('Tracing.start', { categories, transferMode: 'ReportEvents' });
  const result = await action();
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  await done;
  cdp.off('Tracing.dataCollected', collected);
  return { events, result };
}

/** The longest task in ms among trace events; only the thread `tid` when one is given. */
export function longestTask(events, tid) {
  const tasks = events.filter(
    (e) => e.ph === 'X' && (tid === undefined || e.tid === tid) && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask'),
  );
  return Math.max(0, ...tasks.map((e) => e.dur / 1000));
}

/** The page's main thread in a trace: the one that dispatches its events. */
export const mainThread = (events) => events.find((e) => e.name === 'EventDispatch')?.tid;

/** The pointer-move event dispatches of a trace. */
export const pointerMoveDispatches = (events) =>
  events.filter((e) => e.name === 'EventDispatch' && e.ph === 'X' && e.args?.data?.type === 'pointermove');

/**
 * The rows this script measures with `binary` (this build where null), from a run of it in a
 * process of its own with `childVar` set; the child prints them as its last line of JSON.
 */
export function measureInChild(script, childVar, binary, { args = [], env = {} } = {}) {
  const childEnv = { ...process.env, ...env, [childVar]: '1' };
  if (binary) childEnv.QUARVEL_BIN = binary;
  const out = spawnSync(process.execPath, [script, ...args], { env: childEnv, encoding: 'utf8', maxBuffer: 1 << 26 });
  if (out.status !== 0) throw new Error(out.stderr || `Messlauf endete mit ${out.status}`);
  return JSON.parse(out.stdout.trim().split('\n').pop());
}

/**
 * This script's rows measured with this build and, where `baseline` names a binary, with that
 * build, each in a process of its own, with the machine's load before the first. In that process
 * (childVar set) it prints the rows of `measure` instead and gives null.
 */
export async function measureBuilds(script, childVar, baseline, measure, options = {}) {
  if (process.env[childVar]) {
    process.stdout.write(JSON.stringify(await measure()) + '\n');
    return null;
  }
  const loadAtStart = loadavg()[0];
  const now = measureInChild(script, childVar, null, options);
  const before = baseline ? measureInChild(script, childVar, baseline, options) : null;
  return { now, before, loadAtStart };
}

/**
 * The rows of the binary before, from a run of `script` with this run's arguments in a process of
 * its own with QUARVEL_BENCH_CHILD set; its error output passes through.
 */
function runBefore(script, binary) {
  const out = execFileSync(process.execPath, [script, ...process.argv.slice(2)], {
    env: { ...process.env, QUARVEL_BIN: binary, QUARVEL_BENCH_CHILD: '1', QUARVEL_BENCH_PROFILE: '' },
    encoding: 'utf8',
    maxBuffer: 1 << 24,
  });
  return JSON.parse(out.trim().split('\n').at(-1));
}

/**
 * The rows of `runAll` in this build and, where QUARVEL_BEFORE_BIN names a binary, in that build
 * from a run of `script` in a process of its own, with the machine's load before the first. In
 * that process it prints its rows and ends instead.
 */
export async function measureNowAndBefore(script, runAll, thisBinary) {
  if (process.env.QUARVEL_BENCH_CHILD) {
    console.log(JSON.stringify(await runAll()));
    process.exit(0);
  }
  const loadAtStart = loadavg()[0];
  console.log(`this build: ${thisBinary}`);
  const now = await runAll();
  const before = process.env.QUARVEL_BEFORE_BIN ? runBefore(script, process.env.QUARVEL_BEFORE_BIN) : null;
  return { now, before, loadAtStart };
}

/** The closing line of a window bench: where it ran and how loaded the machine was. */
export const machineLoadLine = (loadAtStart) =>
  `(Xvfb with llvmpipe; machine load ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} now)`;
