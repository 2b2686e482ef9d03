// The vertices the drawing scene holds for a large drawing as the views zoom, in the real window:
// the mixed drawing of the frame bench (lines, circles, arcs, filled areas, sketch strokes) of N
// entities in one step, the views fitted to it; held then, with the top view zoomed in wheel steps
// about its centre to 20 mm across (the other three views still showing the whole drawing), and
// with it zoomed out again to the whole drawing. Held is what the line batches' buffers and the
// area batches' buffers hold (their capacity, as uploaded to the GL), and the vertices of the
// strokes' and fills' own meshes; each counted once nothing waits to be re-tessellated. With
// QUARVEL_BEFORE_BIN naming a build of the code before, the same is measured with it in a process
// of its own, in the same run.
//
//   QUARVEL_BEFORE_BIN=/path/to/quarvel node bench/zoom-memory-window.mjs [entities ...]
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
        await app.page.evaluate((n) => globalThis.__ws.doc.addEntities(globalThis.__mixedDrawingRequests(0, n), 'Benchmark'), count);
        return app.page.evaluate(async () => {
          const { doc, viewport, drawingScene } = globalThis.__ws;
          const wait = (ms) => new Promise((done) => setTimeout(done, ms));
          const settle = async () => {
            for (let i = 0; i < 3; i++) {
              viewport.render();
              await wait(16);
            }
            while (drawingScene.relayPending || drawingScene.buildsPending) {
              viewport.render();
              await wait(16);
            }
          };
          const held = () => {
            const lines = drawingScene.lineBatches.reduce((n, b) => n + b.geometry.getAttribute('position').count, 0);
            let areas = 0;
            let parts = 0;
            for (const batch of drawingScene.areaBatches) {
              areas += batch.object.geometry.getAttribute('position').count;
              for (const m of batch.list) parts += m.geometry.getAttribute('position').count;
            }
            return { lines, areas, parts, level: drawingScene.detailLevel };
          };
          await settle();
          viewport.zoomExtents();
          await settle();
          const whole = held();
          const slot = viewport.slots[0];
          const height = () => viewport.viewRect(0)?.height ?? 400;
          while (slot.cam.worldPerPixel(height()) * height() > 20) {
            slot.cam.zoomAt(0.8, 0, 0);
            viewport.render();
            await wait(16);
          }
          await settle();
          const close = held();
          while (slot.cam.worldPerPixel(height()) * height() < 1000) {
            slot.cam.zoomAt(1.25, 0, 0);
            viewport.render();
            await wait(16);
          }
          viewport.zoomExtents();
          await settle();
          const out = held();
          return { entities: doc.state.entities.length, whole, close, out };
        });
      }),
    );
  }
  return rows;
}

const { now, before, loadAtStart } = await measureNowAndBefore(fileURLToPath(import.meta.url), runAll, quarvelBinary);
const n = (v) => String(v).padStart(10);
const show = (label, rows) => {
  console.log(`\n${label}`);
  console.log('  entities  views             level  line vertices  area vertices  own mesh vertices');
  for (const r of rows) {
    for (const [name, h] of [['whole drawing', r.whole], ['top at 20 mm', r.close], ['whole again', r.out]]) {
      console.log(`  ${String(r.entities).padStart(8)}  ${name.padEnd(16)} ${String(h.level).padStart(5)}  ${n(h.lines)}     ${n(h.areas)}     ${n(h.parts)}`);
    }
  }
};
show('this build', now);
if (before) {
  show(`the build before: ${process.env.QUARVEL_BEFORE_BIN}`, before);
  const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}x` : 'n/a');
  for (let i = 0; i < now.length; i++) {
    const [a, b] = [now[i], before[i]];
    const all = (h) => h.lines + h.areas + h.parts;
    console.log(`  at ${a.entities}: vertices held now against before, whole ${ratio(all(a.whole), all(b.whole))}, top at 20 mm ${ratio(all(a.close), all(b.close))}, whole again ${ratio(all(a.out), all(b.out))}`);
  }
}
console.log(machineLoadLine(loadAtStart));
