// Selecting in the real window at 100,000 entities: the script time of each selection step with
// everything that listens to the document (the drawing and body scenes, the gumball's centre, the
// layers panel, the command line), measured in the page; the frame it asks for is not included.
// Beside each step, the same step on a document alone (no listeners), so the listeners' share shows.
// The lines, circles and arcs lie on two layers, one of them locked (select all leaves it out).
//
//   node bench/selection-window.mjs [entities] [runs]
//   QUARVEL_BENCH_PROFILE=file.cpuprofile node bench/selection-window.mjs   (a CPU profile of the steps)
import { writeFileSync } from 'node:fs';
import { launchApp } from '../e2e/harness.mjs';
import { newProjectWithContext } from '../e2e/app-helpers.mjs';

const count = Number(process.argv[2] ?? 100_000);
const runs = Number(process.argv[3] ?? 7);

const app = await launchApp();
try {
  await newProjectWithContext(app);
  await app.page.evaluate((n) => {
    const { doc } = globalThis.__ws;
    const plane = { kind: 'xy', offset: 0 };
    const first = doc.currentLayer;
    const locked = doc.addLayer('Gesperrt');
    const requests = [];
    for (let i = 0; i < n; i++) {
      const x = (i * 37) % 1000;
      const y = (i * 53) % 600;
      const curve =
        i % 3 === 0
          ? { type: 'line', a: [x, y], b: [x + 15, y + 7] }
          : i % 3 === 1
            ? { type: 'circle', center: [x, y], radius: 4 + (i % 7) }
            : { type: 'arc', center: [x, y], radius: 6, start: 0, sweep: 2 };
      requests.push({ curve, plane, layerId: i % 4 === 3 ? locked.id : first.id });
    }
    doc.addEntities(requests, 'Benchmark');
    doc.setCurrentLayer(first.id);
    doc.updateLayer(locked.id, { locked: true });
  }, count);
  const cdp = process.env.QUARVEL_BENCH_PROFILE ? await app.page.context().newCDPSession(app.page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.start');
  }
  const rows = await app.page.evaluate(
    ([n, runCount]) => {
      const { doc } = globalThis.__ws;
      // The same drawing in a document nobody listens to.
      const Doc = doc.constructor;
      const alone = new Doc(doc.state);
      const ids = (k, m) => Array.from({ length: m }, (_, j) => doc.state.entities[(k * 7919 + j * 104_729) % n].id);
      const steps = [
        ['select all, from none', (d) => d.clearSelection(), (d) => d.selectAll()],
        ['select none, from all', (d) => d.selectAll(), (d) => d.clearSelection()],
        ['one taken out of everything selected', (d) => d.selectAll(), (d, k) => d.select(ids(k, 1), 'toggle')],
        ['one added to nearly everything selected', (d, k) => (d.selectAll(), d.select(ids(k, 3), 'remove')), (d, k) => d.select(ids(k, 1), 'add')],
        ['a click on one, one selected before', (d, k) => d.select(ids(k + 1, 1)), (d, k) => d.select(ids(k, 1))],
        ['a window of 10,000, from none', (d) => d.clearSelection(), (d, k) => d.select(ids(k, 10_000))],
      ];
      const timed = (d, prepare, run) => {
        const times = [];
        for (let k = 0; k < runCount + 2; k++) {
          prepare(d, k);
          const t0 = performance.now();
          run(d, k);
          if (k >= 2) times.push(performance.now() - t0);
        }
        times.sort((a, b) => a - b);
        return times[times.length >> 1];
      };
      return steps.map(([name, prepare, run]) => ({ name, window: timed(doc, prepare, run), alone: timed(alone, prepare, run) }));
    },
    [count, runs],
  );
  if (cdp) {
    const { profile } = await cdp.send('Profiler.stop');
    writeFileSync(process.env.QUARVEL_BENCH_PROFILE, JSON.stringify(profile));
  }
  console.log(`\n  ${count} entities (a quarter on a locked layer), ms of script per step (median of ${runs}): in the window / the document alone`);
  for (const r of rows) console.log(`  ${r.name.padEnd(42)} ${r.window.toFixed(2).padStart(9)} / ${r.alone.toFixed(2).padStart(8)}`);
} finally {
  await app.close();
}
