// Saving and opening a big project in the real window: a drawing of N lines, circles, arcs and
// polylines made in 100 steps (so the file carries an undo history), saved with Ctrl+Shift+S to a
// new file and opened again with Ctrl+O. Printed for each: the time from the key to the saved
// title (to the opened workspace with all entities), and the longest page task meanwhile from
// the trace (the window answers nothing while one runs). Run against a second build as the baseline,
// printed side by side in the same run:
//
//   node bench/project-save.mjs [baseline quarvel binary]
//
// (the baseline binary needs its quarvel-kernel beside it).
import { spawnSync } from 'node:child_process';
import { statSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(import.meta.url);
const baseline = process.argv[2];
const sizes = [10000, 100000];

async function measureOne() {
  const { launchApp } = await import('../e2e/harness.mjs');
  const { newProjectWithContext, sleep } = await import('../e2e/app-helpers.mjs');
  const app = await launchApp();
  const rows = [];
  try {
    await newProjectWithContext(app);
    const cdp = await app.page.context().newCDPSession(app.page);
    for (const count of sizes) {
      await app.page.evaluate((n) => {
        const { doc } = globalThis.__ws;
        doc.clearDrawing();
        const plane = { kind: 'xy', offset: 0 };
        const steps = 100;
        for (let s = 0; s < steps; s++) {
          const requests = [];
          for (let i = (s * n) / steps; i < ((s + 1) * n) / steps; i++) {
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
          doc.addEntities(requests, 'Schritt');
        }
      }, count);
      await sleep(count >= 100000 ? 10000 : 3000);
      const file = join(app.home, `Gross-${count}.prcad`);
      await app.testCall('dialogAnswers', { save: file });
      await cdp.send('HeapProfiler.collectGarbage');
      const events = [];
      const collected = (e) => events.push(...e.value);
      cdp.on('Tracing.dataCollected', collected);
      await cdp.send('Tracing.start', { categories: 'toplevel,devtools.timeline', transferMode: 'ReportEvents' });
      const t0 = Date.now();
      // Save as: a new file every round.
      await app.page.keyboard.press('Control+Shift+s');
      await app.page.waitForFunction(() => !document.title.startsWith('●'), null, { timeout: 600000 });
      const ms = Date.now() - t0;
      const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
      await cdp.send('Tracing.end');
      await done;
      cdp.off('Tracing.dataCollected', collected);
      const mainTid = events.find((e) => e.name === 'EventDispatch')?.tid;
      const tasks = events.filter((e) => e.ph === 'X' && e.tid === mainTid && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask'));
      const longest = Math.max(0, ...tasks.map((e) => e.dur / 1000));
      // Open it again.
      await app.testCall('dialogAnswers', { open: file });
      await app.page.evaluate(() => {
        globalThis.__previous = new WeakRef(globalThis.__quarvelApp.app.workspace);
      });
      const openEvents = [];
      const openCollected = (e) => openEvents.push(...e.value);
      cdp.on('Tracing.dataCollected', openCollected);
      await cdp.send('Tracing.start', { categories: 'toplevel,devtools.timeline', transferMode: 'ReportEvents' });
      const o0 = Date.now();
      await app.page.keyboard.press('Control+o');
      await app.page.waitForFunction(
        (n) => {
          const a = globalThis.__quarvelApp.app;
          return !!a.workspace && a.workspace !== globalThis.__previous.deref() && a.doc?.drawing.entities.length === n;
        },
        count,
        { timeout: 600000 },
      );
      const openMs = Date.now() - o0;
      const openDone = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
      await cdp.send('Tracing.end');
      await openDone;
      cdp.off('Tracing.dataCollected', openCollected);
      const openTid = openEvents.find((e) => e.name === 'EventDispatch')?.tid;
      const openTasks = openEvents.filter((e) => e.ph === 'X' && e.tid === openTid && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask'));
      const openLongest = Math.max(0, ...openTasks.map((e) => e.dur / 1000));
      rows.push({ count, ms, longest, mb: statSync(file).size / 2 ** 20, openMs, openLongest });
      // Dirty again for the next size.
      await app.page.waitForFunction(() => globalThis.__ws !== undefined);
      await sleep(count >= 100000 ? 10000 : 3000);
    }
  } finally {
    await app.dispose();
  }
  return rows;
}

if (process.env.QUARVEL_SAVE_CHILD) {
  process.stdout.write(JSON.stringify(await measureOne()) + '\n');
} else {
  const loadAtStart = loadavg()[0];
  const run = (bin) => {
    const env = { ...process.env, QUARVEL_SAVE_CHILD: '1' };
    if (bin) env.QUARVEL_BIN = bin;
    const out = spawnSync(process.execPath, [here], { env, encoding: 'utf8', maxBuffer: 1 << 26 });
    if (out.status !== 0) throw new Error(out.stderr || `Messlauf endete mit ${out.status}`);
    return JSON.parse(out.stdout.trim().split('\n').pop());
  };
  const now = run(null);
  const before = baseline ? run(baseline) : null;
  console.log('entities   build        save ms   longest page task ms   file MB   open ms   longest page task ms');
  now.forEach((r, i) => {
    for (const [name, x] of [['this build', r], ['baseline', before?.[i]]]) {
      if (!x) continue;
      console.log(`${String(x.count).padStart(8)}   ${name.padEnd(11)} ${String(x.ms).padStart(8)}   ${x.longest.toFixed(0).padStart(20)}   ${x.mb.toFixed(1).padStart(7)}   ${String(x.openMs).padStart(7)}   ${x.openLongest.toFixed(0).padStart(20)}`);
    }
  });
  console.log(`(Xvfb with llvmpipe; machine load ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} now)`);
}
