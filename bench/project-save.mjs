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
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { addMixedDrawing, inNewProject, longestTask, machineLoadLine, mainThread, measureBuilds, traced } from './window-bench.mjs';

const here = fileURLToPath(import.meta.url);
const baseline = process.argv[2];
const sizes = [10000, 100000];

async function measureOne() {
  const { sleep } = await import('../e2e/app-helpers.mjs');
  return inNewProject(async (app) => {
    const rows = [];
    const cdp = await app.page.context().newCDPSession(app.page);
    for (const count of sizes) {
      await app.page.evaluate(addMixedDrawing, { count, steps: 100, label: 'Schritt' });
      await sleep(count >= 100000 ? 10000 : 3000);
      const file = join(app.home, `Gross-${count}.prcad`);
      await app.testCall('dialogAnswers', { save: file });
      await cdp.send('HeapProfiler.collectGarbage');
      const { events, result: ms } = await traced(cdp, 'toplevel,devtools.timeline', async () => {
        const t0 = Date.now();
        // Save as: a new file every round.
        await app.page.keyboard.press('Control+Shift+s');
        await app.page.waitForFunction(() => !document.title.startsWith('●'), null, { timeout: 600000 });
        return Date.now() - t0;
      });
      const longest = longestTask(events, mainThread(events));
      // Open it again.
      await app.testCall('dialogAnswers', { open: file });
      await app.page.evaluate(() => {
        globalThis.__previous = new WeakRef(globalThis.__quarvelApp.app.workspace);
      });
      const { events: openEvents, result: openMs } = await traced(cdp, 'toplevel,devtools.timeline', async () => {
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
        return Date.now() - o0;
      });
      const openLongest = longestTask(openEvents, mainThread(openEvents));
      rows.push({ count, ms, longest, mb: statSync(file).size / 2 ** 20, openMs, openLongest });
      // Dirty again for the next size.
      await app.page.waitForFunction(() => globalThis.__ws !== undefined);
      await sleep(count >= 100000 ? 10000 : 3000);
    }
    return rows;
  });
}

const measured = await measureBuilds(here, 'QUARVEL_SAVE_CHILD', baseline, measureOne);
if (measured) {
  const { now, before, loadAtStart } = measured;
  console.log('entities   build        save ms   longest page task ms   file MB   open ms   longest page task ms');
  now.forEach((r, i) => {
    for (const [name, x] of [['this build', r], ['baseline', before?.[i]]]) {
      if (!x) continue;
      console.log(`${String(x.count).padStart(8)}   ${name.padEnd(11)} ${String(x.ms).padStart(8)}   ${x.longest.toFixed(0).padStart(20)}   ${x.mb.toFixed(1).padStart(7)}   ${String(x.openMs).padStart(7)}   ${x.openLongest.toFixed(0).padStart(20)}`);
    }
  });
  console.log(machineLoadLine(loadAtStart));
}
