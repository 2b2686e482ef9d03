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
import { inNewProject, machineLoadLine, measureNowAndBefore } from './window-bench.mjs';

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (sizes.length === 0) sizes.push(10_000, 100_000);

async function runAll() {
  const rows = [];
  for (const count of sizes) {
    rows.push(
      await inNewProject((app) =>
        app.page.evaluate(async (n) => {
          const { doc, viewport, drawingScene } = globalThis.__ws;
          const plane = { kind: 'xy', offset: 0 };
          const brushes = [
            { brush: 'marker', color: '#c62828', opacity: 0.45, width: 5 },
            { brush: 'chalk', color: '#1565c0', opacity: 0.8, width: 3 },
            { brush: 'ink', color: '#202020', opacity: 1, width: 1.2 },
          ];
          const requests = [];
          for (let i = 0; i < n; i++) {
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
        }, count),
      ),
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
