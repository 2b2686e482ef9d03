// Loading a large drawing in the real window, measured in the drawing scene alone: N mixed
// entities (of every 100, 3 filled areas as imported from SVG with 60-segment outlines, every
// third with a hole, 3 sketch strokes of 45 points, the rest lines, circles and arcs) added in one
// step, then the two frames that tell the scene the views' scale and the idle time it builds in,
// until nothing waits. Prints the time spent inside the scene's own calls (update, builds, the
// re-tessellation for the views' scale, the frame's view preparation), the longest of those
// calls, and the wall time from the step to the last item drawn. With QUARVEL_BEFORE_BIN naming
// a build of the code before, the same is measured with it in a process of its own, in the same
// run.
//
//   QUARVEL_BEFORE_BIN=/path/to/quarvel node bench/drawing-load-window.mjs [entities ...]
import { fileURLToPath } from 'node:url';
import { quarvelBinary } from '../e2e/harness.mjs';
import { inNewProject, installMixedDrawing, machineLoadLine, measureNowAndBefore } from './window-bench.mjs';

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (sizes.length === 0) sizes.push(10_000, 100_000);

async function runAll() {
  const rows = [];
  for (const count of sizes) {
    rows.push(
      await inNewProject(async (app) => {
        await app.page.evaluate(installMixedDrawing);
        return app.page.evaluate(async (n) => {
          const { doc, viewport, drawingScene } = globalThis.__ws;
          const requests = globalThis.__mixedDrawingRequests(0, n);
          // Every call into the scene timed, the outermost only (calls made from within are part of it).
          let inside = 0;
          let longest = 0;
          let depth = 0;
          const byName = {};
          for (const name of ['update', 'buildSome', 'relaySome', 'beginFrame', 'prepareView', 'noteView', 'restyle', 'setSelection']) {
            const own = drawingScene[name];
            if (typeof own !== 'function') continue;
            drawingScene[name] = function (...args) {
              if (depth > 0) return own.apply(this, args);
              depth++;
              const t0 = performance.now();
              try {
                return own.apply(this, args);
              } finally {
                depth--;
                const dt = performance.now() - t0;
                inside += dt;
                byName[name] = (byName[name] ?? 0) + dt;
                longest = Math.max(longest, dt);
              }
            };
          }
          const t0 = performance.now();
          doc.addEntities(requests, 'Benchmark');
          const stepMs = performance.now() - t0;
          viewport.render();
          viewport.render();
          while (drawingScene.relayPending || drawingScene.buildsPending) await new Promise((done) => setTimeout(done, 10));
          viewport.render();
          const wall = performance.now() - t0;
          return { entities: doc.state.entities.length, inside, longest, wall, stepMs, byName };
        }, count);
      }),
    );
  }
  return rows;
}

const { now, before, loadAtStart } = await measureNowAndBefore(fileURLToPath(import.meta.url), runAll, quarvelBinary);
const show = (label, rows) => {
  console.log(`\n${label}`);
  console.log('  entities  in the scene ms  longest call ms  step to all drawn ms  (of it, the step itself ms)');
  for (const r of rows) {
    const parts = Object.entries(r.byName).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ');
    console.log(`  ${String(r.entities).padStart(8)}  ${r.inside.toFixed(0).padStart(14)}  ${r.longest.toFixed(0).padStart(15)}  ${r.wall.toFixed(0).padStart(20)}  ${r.stepMs.toFixed(0).padStart(10)}   (${parts})`);
  }
};
show('this build', now);
if (before) {
  show(`the build before: ${process.env.QUARVEL_BEFORE_BIN}`, before);
  for (let i = 0; i < now.length; i++) {
    console.log(`  at ${now[i].entities}: time in the scene now against before ${(now[i].inside / before[i].inside).toFixed(2)}x, step to all drawn ${(now[i].wall / before[i].wall).toFixed(2)}x`);
  }
}
console.log(machineLoadLine(loadAtStart));
