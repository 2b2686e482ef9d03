// DXF and SVG imports in the real window: the time from the import call to its last toast, the
// longest task the page ran meanwhile and the longest after the file was read (long tasks as the
// page's PerformanceObserver sees them), and whether a progress toast came. Beside each, the same
// import in a build of the code before (QUARVEL_BEFORE_BIN, a quarvel binary built from the
// commit to compare with, placed next to this build's so that it finds its kernel), in the same run.
//
//   QUARVEL_BEFORE_BIN=build/main/src/shell/quarvel-before node bench/import-window.mjs [dxf|svg] [count]
//   QUARVEL_BENCH_PROFILE=file.cpuprofile node bench/import-window.mjs dxf 200000
//   QUARVEL_BENCH_TRACE=file.json node bench/import-window.mjs svg 10000   (the page's trace events)
//   QUARVEL_BENCH_TASKS=1 …   (prints each long task's start after the import call and its length)
import { writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { launchApp, quarvelBinary } from '../e2e/harness.mjs';
import { newProjectWithContext } from '../e2e/app-helpers.mjs';
import { measureNowAndBefore, svgText, traced } from './window-bench.mjs';

const only = process.argv[2];
const onlyCount = process.argv[3] ? Number(process.argv[3]) : null;

/** A DXF text of n entities (lines, circles, arcs, polylines) in the page. */
function dxfText(n) {
  const out = ['0', 'SECTION', '2', 'HEADER', '9', '$ACADVER', '1', 'AC1015', '9', '$INSUNITS', '70', '4', '0', 'ENDSEC', '0', 'SECTION', '2', 'ENTITIES'];
  for (let i = 0; i < n; i++) {
    const x = ((i * 37) % 1000).toFixed(3);
    const y = ((i * 53) % 600).toFixed(3);
    const layer = `L${i % 5}`;
    switch (i % 4) {
      case 0:
        out.push('0', 'LINE', '8', layer, '10', x, '20', y, '30', '0', '11', String(Number(x) + 15), '21', String(Number(y) + 7), '31', '0');
        break;
      case 1:
        out.push('0', 'CIRCLE', '8', layer, '10', x, '20', y, '30', '0', '40', String(4 + (i % 7)));
        break;
      case 2:
        out.push('0', 'ARC', '8', layer, '10', x, '20', y, '30', '0', '40', '6', '50', '10', '51', '120');
        break;
      default:
        out.push('0', 'LWPOLYLINE', '8', layer, '90', '4', '70', '0');
        for (let j = 0; j < 4; j++) out.push('10', String(Number(x) + j * 3), '20', String(Number(y) + (j % 2) * 2));
    }
  }
  out.push('0', 'ENDSEC', '0', 'EOF');
  return out.join('\r\n') + '\r\n';
}


// [kind, entities in the file, entities the drawing holds before]
const cases = [
  // 620 kB: below the size from which the old code read in a worker.
  ['dxf', 8_000, 0],
  ['dxf', 20_000, 0],
  ['dxf', 200_000, 0],
  ['svg', 1_000, 0],
  ['svg', 10_000, 0],
  ['dxf', 2_000, 200_000],
].filter(([kind, n]) => (!only || kind === only) && (onlyCount === null || n === onlyCount));

/** Runs every case in one start of the binary of QUARVEL_BIN (or this build); answers a row per case. */
async function runAll() {
  const app = await launchApp({ timeoutMs: 120_000 });
  const rows = [];
  try {
    await newProjectWithContext(app);
    const cdp = await app.page.context().newCDPSession(app.page);
    for (const [kind, n, existing] of cases) {
      const text = kind === 'dxf' ? dxfText(n) : svgText(n);
      // The drawing imported into: lines on the first layer, in one step of their own.
      await app.page.evaluate((count) => {
        const { doc } = globalThis.__ws;
        const requests = [];
        for (let i = 0; i < count; i++) requests.push({ curve: { type: 'line', a: [i % 997, i % 601], b: [(i % 997) + 3, (i % 601) + 2] }, plane: { kind: 'xy', offset: 0 } });
        if (count > 0) doc.addEntities(requests, 'Bestand');
        doc.clearSelection();
      }, existing);
      // The drawing's first frames and its idle preparation are not the import's: its items are
      // all built (a drawing of 200,000 takes seconds of idle time here) before the time to settle.
      await app.page.evaluate(async (wait) => {
        const scene = globalThis.__ws.drawingScene;
        const until = performance.now() + 60_000;
        while ((scene?.buildsPending || scene?.relayPending) && performance.now() < until) await new Promise((r) => setTimeout(r, 20));
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, wait))));
      }, existing ? 3000 : 300);
      await app.page.evaluate((t) => {
        globalThis.__benchBytes = new TextEncoder().encode(t);
      }, text);
      await cdp.send('HeapProfiler.collectGarbage');
      if (process.env.QUARVEL_BENCH_PROFILE) {
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.start');
      }
      const run = () => app.page.evaluate(
        async ([kind, n]) => {
          const { doc } = globalThis.__ws;
          const tasks = [];
          const observer = new PerformanceObserver((list) => {
            for (const e of list.getEntries()) tasks.push([e.startTime, e.duration]);
          });
          observer.observe({ type: 'longtask' });
          const seen = globalThis.__toastsSeen;
          const before = seen.length;
          const entitiesBefore = doc.state.entities.length;
          // The reading is over when the document is first asked to take the new entities (records
          // made beforehand in slices count to the reading).
          let read = -1;
          const names = ['transact', 'addEntities', 'addNewEntities'].filter((name) => typeof doc[name] === 'function');
          const own = Object.fromEntries(names.map((name) => [name, doc[name]]));
          for (const name of names) {
            doc[name] = function (...args) {
              if (read < 0) read = performance.now() - t0;
              return own[name].apply(this, args);
            };
          }
          const t0 = performance.now();
          globalThis.__quarvelApp.app.workspace.importFile({ bytes: globalThis.__benchBytes, path: null, fileName: `gross.${kind}` });
          const sync = performance.now() - t0;
          const done = () => seen.length > before && /importiert|übernommen –|fehlgeschlagen/.test(seen.at(-1).text);
          while (!done()) await new Promise((r) => setTimeout(r, 2));
          const toast = performance.now() - t0;
          for (const name of names) delete doc[name];
          // The frames after the toast belong to the import too.
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 300))));
          observer.disconnect();
          // Entries of earlier tasks (the drawing set up before) may still arrive: only the import's count.
          const ownTasks = tasks.filter(([start, duration]) => start + duration > t0);
          tasks.length = 0;
          tasks.push(...ownTasks);
          const added = doc.state.entities.length - entitiesBefore;
          const progress = seen.slice(before).some((s) => /wird gelesen|werden übernommen/.test(s.text));
          // Tasks still running once the file is read: before, the read and the transaction were one.
          const after = tasks.filter(([start, duration]) => start + duration > t0 + read);
          return {
            sync,
            read,
            toast,
            added,
            progress,
            text: seen.at(-1).text,
            longest: Math.max(0, ...tasks.map((t) => t[1])),
            longestAfterRead: Math.max(0, ...after.map((t) => t[1])),
            // The long tasks by their start after the import call, for a look beside a profile.
            tasks: tasks.map(([start, duration]) => [Math.round(start - t0), Math.round(duration)]),
          };
        },
        [kind, n],
      );
      let r;
      if (process.env.QUARVEL_BENCH_TRACE) {
        const categories = process.env.QUARVEL_BENCH_TRACE_CATEGORIES ?? 'devtools.timeline,disabled-by-default-devtools.timeline,v8.execute,blink.user_timing';
        const { events, result } = await traced(cdp, categories, run);
        writeFileSync(process.env.QUARVEL_BENCH_TRACE, JSON.stringify(events));
        r = result;
      } else r = await run();
      if (process.env.QUARVEL_BENCH_PROFILE) {
        const { profile } = await cdp.send('Profiler.stop');
        writeFileSync(process.env.QUARVEL_BENCH_PROFILE, JSON.stringify(profile));
      }
      await app.page.evaluate((existing) => {
        const { doc } = globalThis.__ws;
        doc.undo();
        if (existing > 0) doc.undo();
      }, existing);
      rows.push({ kind, n, existing, ...r });
    }
  } finally {
    await app.close();
  }
  return rows;
}

const { now, before, loadAtStart } = await measureNowAndBefore(fileURLToPath(import.meta.url), runAll, quarvelBinary);
const ms = (v) => `${v.toFixed(0).padStart(6)} ms`;
console.log(`load average ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end`);
for (const [i, r] of now.entries()) {
  console.log(
    `${r.kind} ${String(r.n).padStart(7)}${r.existing ? ` into ${r.existing}` : ''}: toast ${ms(r.toast)}  read ${ms(r.read)}  longest task ${ms(r.longest)}  after the read ${ms(r.longestAfterRead)}  progress ${r.progress ? 'yes' : 'no '}  (${r.added} entities: ${r.text})`,
  );
  if (process.env.QUARVEL_BENCH_TASKS) console.log(`       long tasks [start, ms]: ${JSON.stringify(r.tasks)}`);
  const b = before?.[i];
  if (b) {
    console.log(
      `       before: toast ${ms(b.toast)}  read ${ms(b.read)}  longest task ${ms(b.longest)}  after the read ${ms(b.longestAfterRead)}  progress ${b.progress ? 'yes' : 'no '}  ratio toast ${(r.toast / b.toast).toFixed(2)}, longest task ${(r.longest / b.longest).toFixed(2)}`,
    );
  }
}
