// Whether adding bodies costs more on a bigger drawing in the real window: 5 dome meshes of
// 49,928 triangles each are added in one step to drawings of 1,000, 10,000 and 100,000 lines,
// circles, arcs and polylines. Printed: the time of the step itself (the document change with
// everything that reacts to it at once: scenes, panels, the project record), the time to the
// next drawn frame, and the longest page task within two seconds after, from the trace;
// the median of three rounds, each undone before the next. Next to them, one frame of the same
// drawing without the bodies, drawn and waited for (the software rasteriser here), which is what
// the time to the next frame holds besides the step.
//
//   node bench/add-bodies.mjs
import { loadavg } from 'node:os';
import { launchApp } from '../e2e/harness.mjs';
import { newProjectWithContext, sleep } from '../e2e/app-helpers.mjs';
import { addDomeBodies } from './dome-bodies.mjs';
import { addMixedDrawing, longestTask, machineLoadLine, traced } from './window-bench.mjs';

const loadAtStart = loadavg()[0];
const app = await launchApp();
try {
  await newProjectWithContext(app);
  const cdp = await app.page.context().newCDPSession(app.page);
  const layer = await app.page.evaluate(() => globalThis.__ws.doc.state.layers[0].id);
  console.log('entities   the step ms   to the next frame ms   longest task after ms   a frame without the bodies ms   (median of 3)');
  for (const count of [1000, 10000, 100000]) {
    await app.page.evaluate(addMixedDrawing, { count });
    await sleep(count >= 100000 ? 10000 : 3000);
    const frameAlone = await app.page.evaluate(() => {
      const { viewport } = globalThis.__ws;
      const gl = viewport.renderer.getContext();
      const pixel = new Uint8Array(4);
      const times = [];
      for (let f = 0; f < 3; f++) {
        const t0 = performance.now();
        viewport.render();
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        times.push(performance.now() - t0);
      }
      return times.sort((a, b) => a - b)[1];
    });
    const rounds = [];
    for (let r = 0; r < 3; r++) {
      await cdp.send('HeapProfiler.collectGarbage');
      // The meshes are made first; only the step is timed.
      await app.page.evaluate(() => {
        globalThis.__realAdd = globalThis.__ws.doc.addBodies.bind(globalThis.__ws.doc);
        globalThis.__pending = null;
        globalThis.__ws.doc.addBodies = (bodies, layerId) => {
          globalThis.__pending = [bodies, layerId];
        };
      });
      await app.page.evaluate(addDomeBodies, { count: 5, nx: 158, ny: 158, columns: 5, step: [200, 0], cell: [1, 1], layer });
      const { events, result: timed } = await traced(cdp, 'devtools.timeline,toplevel', async () => {
        const result = await app.page.evaluate(async () => {
          const { doc } = globalThis.__ws;
          doc.addBodies = globalThis.__realAdd;
          const t0 = performance.now();
          doc.addBodies(...globalThis.__pending);
          const step = performance.now() - t0;
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          return { step, frame: performance.now() - t0 };
        });
        await sleep(2000);
        return result;
      });
      const longest = longestTask(events);
      rounds.push({ ...timed, longest });
      await app.page.evaluate(() => globalThis.__ws.doc.undo());
      await sleep(1000);
    }
    const med = (key) => rounds.map((x) => x[key]).sort((a, b) => a - b)[1];
    console.log(`${String(count).padStart(8)}   ${med('step').toFixed(1).padStart(11)}   ${med('frame').toFixed(1).padStart(20)}   ${med('longest').toFixed(1).padStart(21)}   ${frameAlone.toFixed(1).padStart(29)}`);
  }
  console.log(machineLoadLine(loadAtStart));
} finally {
  await app.dispose();
}
