// Zooming into a large drawing and panning over it in the real window, timed in the drawing scene:
// N mixed entities (lines, circles, arcs and polylines over the 1000 × 600 field every bench draws
// on) in one step, built, the views fitted to it; then the top view zoomed in wheel steps about
// its centre from the whole drawing to 20 mm across, and panned 120 frames of 6 px right and 2 px
// up, 16 ms apart (idle time in between, as a wheel or a drag leaves it). Every call into the scene
// is timed (the outermost only), summed per frame and the idle time after it. Prints per phase the
// median, 95th percentile and longest of that per frame, the longest single call, and for the
// zoom how long after its last step until nothing waited to be re-tessellated. With
// QUARVEL_BEFORE_BIN naming a build of the code before, the same is measured with it in a
// process of its own, in the same run.
//
//   QUARVEL_BEFORE_BIN=/path/to/quarvel node bench/zoom-pan-window.mjs [entities ...]
import { fileURLToPath } from 'node:url';
import { quarvelBinary } from '../e2e/harness.mjs';
import { addMixedDrawing, inNewProject, machineLoadLine, measureNowAndBefore } from './window-bench.mjs';

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (sizes.length === 0) sizes.push(10_000, 100_000);

async function runAll() {
  const rows = [];
  for (const count of sizes) {
    rows.push(
      await inNewProject(async (app) => {
        await app.page.evaluate(addMixedDrawing, { count });
        return app.page.evaluate(async () => {
          const { doc, viewport, drawingScene } = globalThis.__ws;
          const wait = (ms) => new Promise((done) => setTimeout(done, ms));
          const settle = async () => {
            while (drawingScene.relayPending || drawingScene.buildsPending) await wait(10);
          };
          await settle();
          viewport.zoomExtents();
          viewport.render();
          viewport.render();
          await settle();
          // Every call into the scene timed, the outermost only (calls made from within are part of it).
          let depth = 0;
          let sum = 0;
          let longest = 0;
          for (const name of ['update', 'buildSome', 'relaySome', 'beginFrame', 'prepareView', 'setSelection']) {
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
                sum += dt;
                longest = Math.max(longest, dt);
              }
            };
          }
          const slot = viewport.slots[0];
          const height = () => viewport.viewRect(0)?.height ?? 400;
          const frame = async () => {
            sum = 0;
            viewport.render();
            await wait(16);
            return sum;
          };
          const stats = (list) => {
            const s = [...list].sort((a, b) => a - b);
            return { median: s[Math.floor(s.length / 2)], p95: s[Math.min(s.length - 1, Math.floor(s.length * 0.95))], max: s[s.length - 1], frames: s.length };
          };
          const zoom = [];
          longest = 0;
          while (slot.cam.worldPerPixel(height()) * height() > 20) {
            slot.cam.zoomAt(0.8, 0, 0);
            zoom.push(await frame());
          }
          const zoomLongest = longest;
          const t0 = performance.now();
          while (drawingScene.relayPending) {
            viewport.render();
            await wait(16);
          }
          const zoomSettled = performance.now() - t0;
          const pan = [];
          longest = 0;
          for (let f = 0; f < 120; f++) {
            slot.cam.pan(6, 2, height());
            pan.push(await frame());
          }
          return { entities: doc.state.entities.length, zoom: stats(zoom), zoomLongest, zoomSettled, pan: stats(pan), panLongest: longest };
        });
      }),
    );
  }
  return rows;
}

const { now, before, loadAtStart } = await measureNowAndBefore(fileURLToPath(import.meta.url), runAll, quarvelBinary);
const ms = (v) => v.toFixed(1).padStart(8);
const show = (label, rows) => {
  console.log(`\n${label}`);
  console.log('  entities  phase  frames  scene ms per frame: median      p95      max  longest call  settled after ms');
  for (const r of rows) {
    console.log(`  ${String(r.entities).padStart(8)}  zoom   ${String(r.zoom.frames).padStart(6)}  ${' '.repeat(19)}${ms(r.zoom.median)} ${ms(r.zoom.p95)} ${ms(r.zoom.max)}  ${ms(r.zoomLongest)}      ${ms(r.zoomSettled)}`);
    console.log(`  ${String(r.entities).padStart(8)}  pan    ${String(r.pan.frames).padStart(6)}  ${' '.repeat(19)}${ms(r.pan.median)} ${ms(r.pan.p95)} ${ms(r.pan.max)}  ${ms(r.panLongest)}`);
  }
};
show('this build', now);
if (before) {
  show(`the build before: ${process.env.QUARVEL_BEFORE_BIN}`, before);
  const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}x` : 'n/a');
  for (let i = 0; i < now.length; i++) {
    const [n, b] = [now[i], before[i]];
    console.log(
      `  at ${n.entities}: now against before, pan frame median ${ratio(n.pan.median, b.pan.median)}, p95 ${ratio(n.pan.p95, b.pan.p95)}; zoom frame max ${ratio(n.zoom.max, b.zoom.max)}, zoom settled ${ratio(n.zoomSettled, b.zoomSettled)}`,
    );
  }
}
console.log(machineLoadLine(loadAtStart));
