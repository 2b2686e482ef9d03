// What a pointer move over the views costs in the real window, read from the page's own trace
// (Chrome tracing over CDP): 200 moves 16 ms apart over the top view of a drawing of lines,
// circles, arcs and polylines, once picking is prepared, at 10,000 and 100,000 entities. For each
// move the time of its pointer event, and how often the page laid itself out inside a move (a
// forced layout: something read the layout after the move had changed the page). Then the first
// move over each of 5 mesh bodies of 50,000 triangles, added to an empty drawing and given a few
// idle seconds, as a user who moves onto them after they came in. Run against a
// second build as the baseline, printed side by side in the same run:
//
//   node bench/pointer-moves.mjs [baseline quarvel binary] [entity counts, e.g. 10000,100000 or none]
//
// (the baseline binary needs its quarvel-kernel beside it).
import { fileURLToPath } from 'node:url';
import { addMixedDrawing, inNewProject, machineLoadLine, measureBuilds, pointerMoveDispatches, traced } from './window-bench.mjs';

const here = fileURLToPath(import.meta.url);
const baseline = process.argv[2];
const sizes = (process.env.QUARVEL_MOVES_SIZES ?? process.argv[3] ?? '10000,100000').split(',').filter((n) => /^\d+$/.test(n)).map(Number);
const moves = 200;

async function measureOne() {
  const { sleep, slotPoint } = await import('../e2e/app-helpers.mjs');
  return inNewProject(async (app) => {
    const rows = [];
    const cdp = await app.page.context().newCDPSession(app.page);
    for (const count of sizes) {
      await app.page.evaluate(addMixedDrawing, { count, clearSelection: true });
      // Picking is prepared in idle time; the moves measured come after it.
      await sleep(count >= 100000 ? 12000 : 4000);
      await cdp.send('HeapProfiler.collectGarbage');
      const centre = await slotPoint(app, 0);
      await app.page.mouse.move(centre.x, centre.y);
      await sleep(500);
      const { events } = await traced(cdp, 'devtools.timeline,disabled-by-default-devtools.timeline', async () => {
        for (let i = 0; i < moves; i++) {
          const t = i / moves;
          await app.page.mouse.move(centre.x + 220 * Math.sin(t * 6.283 * 3), centre.y + 120 * Math.sin(t * 6.283 * 2));
          await sleep(16);
        }
      });
      const dispatches = pointerMoveDispatches(events);
      const layouts = events.filter((e) => e.name === 'Layout' && (e.ph === 'X' || e.ph === 'B'));
      const times = dispatches.map((e) => e.dur / 1000).sort((a, b) => a - b);
      const forced = dispatches.filter((d) => layouts.some((l) => l.tid === d.tid && l.ts >= d.ts && l.ts <= d.ts + d.dur)).length;
      const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
      rows.push({ count, moves: times.length, median: at(0.5), p95: at(0.95), forced });
      // The first move after an edit: one line added, then the pointer moves on at once.
      const afterEdit = [];
      for (let k = 0; k < 5; k++) {
        const { events: evs } = await traced(cdp, 'devtools.timeline', async () => {
          await app.page.evaluate((i) => {
            globalThis.__ws.doc.addEntities([{ curve: { type: 'line', a: [i * 10, -20], b: [i * 10 + 5, -25] }, plane: { kind: 'xy', offset: 0 } }], 'Linie');
          }, k);
          await app.page.mouse.move(centre.x + 30 * (k + 1), centre.y + 10);
          await sleep(100);
        });
        const first = pointerMoveDispatches(evs);
        afterEdit.push(Math.max(0, ...first.map((e) => e.dur / 1000)));
        await sleep(1500);
      }
      afterEdit.sort((a, b) => a - b);
      rows.push({ count: `${count} edit`, moves: afterEdit.length, median: afterEdit[2], p95: afterEdit[4], forced: -1 });
    }
    // Five domes of 158 × 158 quads in a row, then a move from empty space onto the middle of each.
    const { addDomeBodies } = await import('./dome-bodies.mjs');
    await app.page.evaluate(() => globalThis.__ws.doc.clearDrawing());
    const layer = await app.page.evaluate(() => globalThis.__ws.doc.state.layers[0].id);
    await app.page.evaluate(addDomeBodies, { count: 5, nx: 158, ny: 158, columns: 5, step: [200, 0], cell: [1, 1], layer });
    await sleep(4000);
    await cdp.send('HeapProfiler.collectGarbage');
    const firsts = [];
    for (let b = 0; b < 5; b++) {
      const [empty, onBody] = await app.page.evaluate((k) => {
        const vp = globalThis.__ws.viewport;
        const r = vp.canvas.getBoundingClientRect();
        const at = (p) => {
          const s = vp.toScreen(0, p);
          return { x: r.left + s[0], y: r.top + s[1] };
        };
        return [at([k * 200 + 79, 300, 0]), at([k * 200 + 79, 79, 20])];
      }, b);
      await app.page.mouse.move(empty.x, empty.y);
      await sleep(300);
      const { events } = await traced(cdp, 'devtools.timeline', async () => {
        await app.page.mouse.move(onBody.x, onBody.y);
        await sleep(200);
      });
      const move = pointerMoveDispatches(events);
      firsts.push(Math.max(0, ...move.map((e) => e.dur / 1000)));
    }
    rows.push({ count: 'bodies', moves: firsts.length, median: [...firsts].sort((a, b) => a - b)[2], p95: Math.max(...firsts), forced: -1 });
    return rows;
  });
}

const measured = await measureBuilds(here, 'QUARVEL_MOVES_CHILD', baseline, measureOne, { env: { QUARVEL_MOVES_SIZES: sizes.join(',') } });
if (measured) {
  const { now, before, loadAtStart } = measured;
  console.log(`${moves} pointer moves 16 ms apart over the top view; time of each move's pointer event`);
  console.log('entities   build        moves  median ms  p95 ms  moves with a forced layout   median now/baseline');
  for (let i = 0; i < now.length; i++) {
    if (now[i].count === 'bodies') console.log('first move over each of 5 new mesh bodies of 50,000 triangles (median, and the slowest in the p95 column)');
    if (String(now[i].count).endsWith('edit')) console.log('first move right after an edit (one line added), 5 times (median, and the slowest in the p95 column)');
    for (const [name, rows] of [['this build', now], ['baseline', before]]) {
      if (!rows) continue;
      const r = rows[i];
      const ratio = name === 'this build' && before ? (r.median / before[i].median).toFixed(3) : '';
      console.log(
        `${String(r.count).padStart(8)}   ${name.padEnd(11)} ${String(r.moves).padStart(6)}  ${r.median.toFixed(2).padStart(9)}  ${r.p95.toFixed(2).padStart(6)}  ${(r.forced < 0 ? '' : String(r.forced)).padStart(26)}   ${ratio}`,
      );
    }
  }
  console.log(machineLoadLine(loadAtStart));
}
