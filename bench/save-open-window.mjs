// Saving and opening big projects in the real window: the time from Ctrl+S to the file written,
// and from Ctrl+O to the project read and to its workspace shown, with the longest task the page
// ran meanwhile (long tasks as the page's PerformanceObserver sees them) and whether a progress
// toast came. Beside each, the same in a build of the code before (QUARVEL_BEFORE_BIN, a quarvel
// binary built from the commit to compare with, placed next to this build's so that it finds its
// kernel), in the same run.
//
//   QUARVEL_BEFORE_BIN=build/main/src/shell/quarvel-before node bench/save-open-window.mjs [case]
//   QUARVEL_BENCH_PROFILE=file.cpuprofile node bench/save-open-window.mjs svg10k
//   QUARVEL_BENCH_TRACE=1 node bench/save-open-window.mjs big100k
// With QUARVEL_BENCH_TRACE set, the save and the open are traced (Chrome tracing) and every task
// of the page's main thread over 50 ms is printed with what took its time (script by function,
// style, layout, paint, collections).
import { rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, quarvelBinary } from '../e2e/harness.mjs';
import { newProjectWithContext } from '../e2e/app-helpers.mjs';
import { mainThread, measureNowAndBefore, svgText, traced } from './window-bench.mjs';

const only = process.argv[2];


// [name, SVG paths imported, entities added directly, further undo steps]
const cases = [
  ['svg1k', 1_000, 0, 0],
  ['svg10k', 10_000, 0, 0],
  ['big100k', 0, 100_000, 999],
].filter(([name]) => !only || name === only);

/** Long tasks from now until `stop()`; `stop` answers the longest and all of them. */
const watchTasks = () =>
  globalThis.__benchWatch ??
  (globalThis.__benchWatch = () => {
    const tasks = [];
    const observer = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) tasks.push([e.startTime, e.duration]);
    });
    observer.observe({ type: 'longtask' });
    const t0 = performance.now();
    return async () => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 200))));
      observer.disconnect();
      const mine = tasks.filter(([s, d]) => s + d > t0);
      if (globalThis.__benchTasks) globalThis.__benchTasks.push(mine.map(([s, d]) => `${(s - t0).toFixed(0)}+${d.toFixed(0)}`).join(' '));
      return Math.max(0, ...mine.map((t) => t[1]));
    };
  });

const traceCategories = process.env.QUARVEL_BENCH_TRACE_CATEGORIES ?? 'devtools.timeline,v8,v8.execute,disabled-by-default-devtools.timeline,disabled-by-default-devtools.timeline.frame';

/** The main thread's tasks over 50 ms in a trace, each with the events inside it that took most of its time. */
function longTasksNamed(events) {
  const tid = mainThread(events) ?? events.find((e) => e.name === 'FunctionCall')?.tid;
  const mine = events.filter((e) => e.tid === tid && e.ph === 'X' && typeof e.dur === 'number').sort((a, b) => a.ts - b.ts);
  const t0 = mine[0]?.ts ?? 0;
  const lines = [];
  for (const task of mine) {
    if (!(task.name === 'RunTask' || task.name === 'ThreadControllerImpl::RunTask') || task.dur < 50_000) continue;
    const inside = new Map();
    for (const e of mine) {
      if (e === task || e.ts < task.ts || e.ts + e.dur > task.ts + task.dur) continue;
      if (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask') continue;
      const d = e.args?.data;
      const what = d?.functionName ? `${e.name} ${d.functionName}` : d?.url && e.name === 'FunctionCall' ? `${e.name} ${d.url.split('/').pop()}:${d.lineNumber}` : e.name;
      inside.set(what, (inside.get(what) ?? 0) + e.dur);
    }
    const top = [...inside].sort((a, b) => b[1] - a[1]).slice(0, 8).map(([k, v]) => `${k} ${(v / 1000).toFixed(0)}`);
    lines.push(`  ${((task.ts - t0) / 1000).toFixed(0)}+${(task.dur / 1000).toFixed(0)} ms: ${top.join(', ')}`);
  }
  return lines;
}

async function fillDrawing(app, cdp, svgPaths, entities, steps) {
  if (svgPaths > 0) {
    const text = svgText(svgPaths);
    await app.page.evaluate((t) => {
      globalThis.__benchBytes = new TextEncoder().encode(t);
    }, text);
    await app.page.evaluate(async () => {
      const seen = globalThis.__toastsSeen;
      const before = seen.length;
      globalThis.__quarvelApp.app.workspace.importFile({ bytes: globalThis.__benchBytes, path: null, fileName: 'gross.svg' });
      while (!(seen.length > before && /importiert|übernommen –|fehlgeschlagen/.test(seen.at(-1).text))) await new Promise((r) => setTimeout(r, 5));
    });
  }
  await app.page.evaluate(
    ([count, steps]) => {
      const { doc } = globalThis.__ws;
      const plane = { kind: 'xy', offset: 0 };
      const requests = [];
      for (let i = 0; i < count; i++) {
        const x = (i * 37) % 1000;
        const y = (i * 53) % 600;
        const curve =
          i % 4 === 0
            ? { type: 'line', a: [x + 0.125, y + 0.3], b: [x + 15.7, y + 7.01] }
            : i % 4 === 1
              ? { type: 'circle', center: [x / 3, y / 7], radius: 4 + (i % 7) / 3 }
              : i % 4 === 2
                ? { type: 'arc', center: [x, y], radius: 6.25, start: 0.1 * (i % 9), sweep: 2 }
                : { type: 'polyline', points: Array.from({ length: 12 }, (_, j) => [x + j / 3, y + ((j * 7) % 5) / 7]), closed: false };
        requests.push({ curve, plane });
      }
      if (count > 0) doc.addEntities(requests, 'Bestand');
      for (let s = 0; s < steps; s++) doc.addEntities([{ curve: { type: 'line', a: [s, 0], b: [s, 5] }, plane }], 'Linie');
      doc.clearSelection();
    },
    [entities, steps],
  );
  // The drawing scene prepares a big drawing in idle time; that work is not the save's, and a save
  // that pauses would give it its turns.
  await app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 12000)))));
  // The automatic backup is work of its own: one running is let finish, and none starts while the
  // save and the open are timed (it would share the page and the worker with them).
  await app.page.evaluate(async () => {
    const a = globalThis.__quarvelApp.app;
    while (a.backingUp) await new Promise((r) => setTimeout(r, 50));
    a.backingUp = true;
  });
  await cdp.send('HeapProfiler.collectGarbage');
}

async function runAll() {
  const app = await launchApp({ timeoutMs: 120_000 });
  const rows = [];
  try {
    const cdp = await app.page.context().newCDPSession(app.page);
    // With QUARVEL_BENCH_TASKS set, every long task of the save and of the open is printed as
    // start+duration in ms from the start of each.
    if (process.env.QUARVEL_BENCH_TASKS) await app.page.evaluate(() => (globalThis.__benchTasks = []));
    for (const [name, svgPaths, entities, steps] of cases) {
      await newProjectWithContext(app);
      await fillDrawing(app, cdp, svgPaths, entities, steps);
      const file = join(app.home, `${name}.prcad`);
      rmSync(file, { force: true });
      await app.testCall('dialogAnswers', { save: file, open: file });
      const profile = process.env.QUARVEL_BENCH_PROFILE;
      if (profile) {
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.start');
      }
      const trace = process.env.QUARVEL_BENCH_TRACE;
      const tracedIf = (action) => (trace ? traced(cdp, traceCategories, action) : action().then((result) => ({ result, events: null })));
      const { result: save, events: saveEvents } = await tracedIf(() => app.page.evaluate(async (watch) => {
        const stop = eval(watch)()();
        const seen = globalThis.__toastsSeen;
        const before = seen.length;
        const t0 = performance.now();
        const saved = await globalThis.__quarvelApp.app.save(true);
        const ms = performance.now() - t0;
        const longest = await stop();
        const progress = seen.slice(before).some((s) => /wird gespeichert/.test(s.text));
        return { ms, longest, saved, progress };
      }, `(${watchTasks})`));
      if (saveEvents && trace.endsWith('.json')) writeFileSync(trace.replace(/\.json$/, '.save.json'), JSON.stringify(saveEvents));
      if (saveEvents) console.error(`${name} save, tasks over 50 ms:\n${longTasksNamed(saveEvents).join('\n')}`);
      if (profile) {
        const { profile: p } = await cdp.send('Profiler.stop');
        writeFileSync(`${profile}.save`, JSON.stringify(p));
      }
      const bytes = statSync(file).size;
      const count = await app.page.evaluate(() => globalThis.__quarvelApp.app.doc.drawing.entities.length);
      await app.page.evaluate(() => {
        const a = globalThis.__quarvelApp.app;
        a.doc.dirty = false;
      });
      await cdp.send('HeapProfiler.collectGarbage');
      if (profile) await cdp.send('Profiler.start');
      const { result: open, events: openEvents } = await tracedIf(() => app.page.evaluate(
        async ([watch, count]) => {
          const stop = eval(watch)()();
          const a = globalThis.__quarvelApp.app;
          const seen = globalThis.__toastsSeen;
          const before = seen.length;
          const previous = a.workspace;
          let read = -1;
          const show = a.showWorkspace;
          a.showWorkspace = function (...args) {
            read = performance.now() - t0;
            return show.apply(this, args);
          };
          const t0 = performance.now();
          await a.openFile();
          delete a.showWorkspace;
          const ms = performance.now() - t0;
          // The tasks up to the first frame drawn count too: the new views' context and first frame come after the workspace is shown.
          for (let i = 0; i < 1000 && !a.workspace?.root.dataset.firstFrameAt; i++) await new Promise((r) => setTimeout(r, 20));
          const longest = await stop();
          const progress = seen.slice(before).some((s) => /wird geöffnet/.test(s.text));
          return { ms, read, longest, progress, ok: a.workspace !== previous && a.doc.drawing.entities.length === count };
        },
        [`(${watchTasks})`, count],
      ));
      if (openEvents && trace.endsWith('.json')) writeFileSync(trace.replace(/\.json$/, '.open.json'), JSON.stringify(openEvents));
      if (openEvents) console.error(`${name} open, tasks over 50 ms:\n${longTasksNamed(openEvents).join('\n')}`);
      if (profile) {
        const { profile: p } = await cdp.send('Profiler.stop');
        writeFileSync(`${profile}.open`, JSON.stringify(p));
      }
      rows.push({ name, count, bytes, save, open });
      await app.page.evaluate(() => {
        const a = globalThis.__quarvelApp.app;
        a.backingUp = false;
        a.showStart();
      });
    }
    if (process.env.QUARVEL_BENCH_TASKS) for (const t of await app.page.evaluate(() => globalThis.__benchTasks)) console.error(`long tasks: ${t}`);
  } finally {
    await app.close();
  }
  return rows;
}

const { now, before, loadAtStart } = await measureNowAndBefore(fileURLToPath(import.meta.url), runAll, quarvelBinary);
const ms = (v) => `${v.toFixed(0).padStart(6)} ms`;
const row = (r) =>
  `save ${ms(r.save.ms)} longest task ${ms(r.save.longest)} progress ${r.save.progress ? 'yes' : 'no '} | open ${ms(r.open.ms)} (read ${ms(r.open.read)}) longest task ${ms(r.open.longest)} progress ${r.open.progress ? 'yes' : 'no '}${r.open.ok ? '' : ' NOT OPENED'}`;
console.log(`load average ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end`);
for (const [i, r] of now.entries()) {
  console.log(`${r.name.padEnd(8)} ${String(r.count).padStart(7)} entities, ${(r.bytes / 1_048_576).toFixed(1)} MB file`);
  console.log(`   now:    ${row(r)}`);
  const b = before?.[i];
  if (b) {
    console.log(`   before: ${row(b)}  (${(b.bytes / 1_048_576).toFixed(1)} MB file)`);
    console.log(
      `   ratio: save ${(r.save.ms / b.save.ms).toFixed(2)}, open ${(r.open.ms / b.open.ms).toFixed(2)}, longest task save ${(r.save.longest / b.save.longest).toFixed(2)}, open ${(r.open.longest / b.open.longest).toFixed(2)}`,
    );
  }
}
