// What the overlays cost after every frame in the real window (freeform net, gumball, details box,
// object-info box, dimension labels: the viewport's after-render hooks), on a drawing of N lines
// with 100 dimensions, once with nothing selected and once with everything selected: the median
// time of one run of all hooks over 40 frames drawn while the perspective view turns; and once
// more with nothing selected and a line added before each frame (a frame after a small step). Run against
// a second build as the baseline, printed side by side in the same run:
//
//   node bench/overlay-hooks.mjs [baseline quarvel binary]
//
// (the baseline binary needs its quarvel-kernel beside it).
import { fileURLToPath } from 'node:url';
import { inNewProject, machineLoadLine, measureBuilds } from './window-bench.mjs';

const here = fileURLToPath(import.meta.url);
const baseline = process.argv[2];
const sizes = [10000, 100000];

async function measureOne() {
  const { sleep } = await import('../e2e/app-helpers.mjs');
  return inNewProject(async (app) => {
    const rows = [];
    for (const count of sizes) {
      await app.page.evaluate((n) => {
        const { doc } = globalThis.__ws;
        doc.clearDrawing();
        const plane = { kind: 'xy', offset: 0 };
        const requests = [];
        for (let i = 0; i < n; i++) {
          const x = (i * 37) % 1000;
          const y = (i * 53) % 600;
          requests.push({ curve: { type: 'line', a: [x, y], b: [x + 15, y + 7] }, plane });
        }
        for (let i = 0; i < 100; i++) {
          requests.push({ curve: { type: 'polyline', points: [[i * 9, 0], [i * 9 + 6, 0], [i * 9 + 3, -5]], closed: false }, plane, dim: 'aligned' });
        }
        doc.addEntities(requests, 'Benchmark');
      }, count);
      await sleep(count >= 100000 ? 10000 : 3000);
      for (const [selected, edited] of [[false, false], [true, false], [false, true]]) {
        const ms = await app.page.evaluate(async ([all, edit]) => {
          const { doc, viewport } = globalThis.__ws;
          if (all) doc.selectAll();
          else doc.clearSelection();
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          const hooks = viewport.afterRender;
          const times = [];
          for (let f = 0; f < 40; f++) {
            viewport.slots[1].cam.orbit(2, 0);
            if (edit) doc.addEntities([{ curve: { type: 'line', a: [f, -20], b: [f + 5, -25] }, plane: { kind: 'xy', offset: 0 } }], 'Benchmark');
            const t0 = performance.now();
            for (const hook of hooks) hook();
            times.push(performance.now() - t0);
            await new Promise((r) => requestAnimationFrame(r));
          }
          times.sort((a, b) => a - b);
          return times[times.length >> 1];
        }, [selected, edited]);
        rows.push({ count, selected, edited, ms });
      }
    }
    return rows;
  });
}

const measured = await measureBuilds(here, 'QUARVEL_OVERLAY_CHILD', baseline, measureOne);
if (measured) {
  const { now, before, loadAtStart } = measured;
  console.log('entities   selection    this build ms   baseline ms   ratio   (median of one run of all after-render hooks)');
  now.forEach((r, i) => {
    const b = before?.[i];
    console.log(
      `${String(r.count).padStart(8)}   ${(r.selected ? 'everything' : r.edited ? 'none, step' : 'nothing').padEnd(10)}  ${r.ms.toFixed(3).padStart(13)}   ${b ? b.ms.toFixed(3).padStart(11) : ''}   ${b ? (r.ms / b.ms).toFixed(3) : ''}`,
    );
  });
  console.log(machineLoadLine(loadAtStart));
}
