// How soon after a drawing comes in the real window has picking prepared (its index and the
// sampling of its curves), so that pointer moves no longer have to finish that work themselves.
// The viewport does it in idle time. Shown next to the way it was done before, measured in the
// same run: one slice of at most 3 ms per idle callback (emulated by handing the viewport idle
// periods that end 3 ms in, which makes it do exactly that). A browser gives one idle period per
// frame, or up to 50 ms each when nothing is drawn, and runs a callback booked from an idle
// callback only in the next period, so one short slice per callback spreads the work out.
// Then, on drawings of their own, a hover over the drawing right after it came in, before any
// idle time: the script time of that pointer move, which now does one slice of the preparation
// and leaves the cursor to be shown once picking is prepared, against the cursor worked out at
// once as the move did before (which walks the whole drawing first), and when the cursor was
// shown.
//
//   node bench/idle-preparation.mjs [rounds]
import { loadavg } from 'node:os';
import { launchApp } from '../e2e/harness.mjs';
import { newProjectWithContext } from '../e2e/app-helpers.mjs';

const rounds = Number(process.argv[2] ?? 3);
const loadAtStart = loadavg()[0];
const app = await launchApp();
try {
  await newProjectWithContext(app);
  // Every idle callback of the page is logged (start, end); with __idleAsBefore its periods end 3 ms in.
  await app.page.evaluate(() => {
    const request = globalThis.requestIdleCallback.bind(globalThis);
    globalThis.__idleLog = [];
    globalThis.__idleAsBefore = false;
    globalThis.requestIdleCallback = (callback, options) =>
      request((deadline) => {
        const t0 = performance.now();
        const capped = globalThis.__idleAsBefore;
        callback({ didTimeout: deadline.didTimeout, timeRemaining: () => (capped ? Math.min(3, deadline.timeRemaining()) : deadline.timeRemaining()) });
        globalThis.__idleLog.push([t0, performance.now()]);
      }, options);
  });
  // Each round starts on a collected heap, so that no round pays for the garbage of the one before.
  const cdp = await app.page.context().newCDPSession(app.page);
  const once = async (count, asBefore, hovered = false) => {
    await cdp.send('HeapProfiler.collectGarbage');
    return app.page.evaluate(
      async ([count, asBefore, hovered]) => {
        const { doc, viewport } = globalThis.__ws;
        const plane = { kind: 'xy', offset: 0 };
        const requests = [];
        for (let i = 0; i < count; i++) {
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
        globalThis.__idleAsBefore = asBefore;
        globalThis.__idleLog.length = 0;
        // Over the middle of the first view, where the drawing lies.
        const canvas = viewport.canvas.getBoundingClientRect();
        const rect = viewport.rects[0];
        const at = viewport.toScreen(0, [500, 300, 0]) ?? [rect.x + rect.width / 2, rect.y + rect.height / 2];
        let shownAt = -1;
        const compute = viewport.computeCursor;
        viewport.computeCursor = function (...args) {
          const r = compute.apply(this, args);
          if (shownAt < 0) shownAt = performance.now();
          return r;
        };
        const t0 = performance.now();
        doc.addEntities(requests, 'Benchmark');
        let hover = 0;
        const h0 = performance.now();
        if (hovered) {
          // The layout the change may have left to do, done before the clock starts.
          void document.body.offsetHeight;
          const h = performance.now();
          if (asBefore) viewport.computeCursor(at[0], at[1], { shift: false, ctrl: false, alt: false }, true);
          else viewport.canvas.dispatchEvent(new PointerEvent('pointermove', { clientX: canvas.left + at[0], clientY: canvas.top + at[1], pointerId: 1, pointerType: 'mouse', bubbles: true }));
          hover = performance.now() - h;
        }
        // Until no idle callback has come for two seconds: the viewport books none once picking is prepared.
        for (;;) {
          await new Promise((r) => setTimeout(r, 500));
          const log = globalThis.__idleLog;
          const last = log.length ? log[log.length - 1][1] : t0;
          if (performance.now() - last > 2000) break;
        }
        const log = globalThis.__idleLog;
        const first = log.length ? log[0][0] : t0;
        const done = log.length ? log[log.length - 1][1] : t0;
        const work = log.reduce((sum, [a, b]) => sum + (b - a), 0);
        globalThis.__idleAsBefore = false;
        delete viewport.computeCursor;
        doc.clearDrawing();
        await new Promise((r) => setTimeout(r, 2500));
        return { callbacks: log.length, firstIdle: first - t0, fromFirstIdle: done - first, work, hover, shown: shownAt - h0 };
      },
      [count, asBefore, hovered],
    );
  };
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  console.log('entities   way              idle callbacks  first idle after  prepared after the first idle  work in them   ratio now/before');
  const hoverRows = [];
  for (const count of [10000, 100000]) {
    const runs = { now: [], before: [] };
    const hovers = { now: [], before: [] };
    for (let r = 0; r < rounds; r++) {
      runs.before.push(await once(count, true));
      runs.now.push(await once(count, false));
      hovers.before.push(await once(count, true, true));
      hovers.now.push(await once(count, false, true));
    }
    const m = (list, key) => median(list.map((x) => x[key]));
    for (const way of ['before', 'now']) {
      const list = runs[way];
      const ratio = way === 'now' ? `${(m(runs.now, 'fromFirstIdle') / m(runs.before, 'fromFirstIdle')).toFixed(3)}` : '';
      console.log(
        `${String(count).padStart(8)}   ${(way === 'now' ? 'slices per period' : 'one 3 ms slice').padEnd(16)} ${String(m(list, 'callbacks')).padStart(14)}  ${m(list, 'firstIdle').toFixed(0).padStart(13)} ms  ${m(list, 'fromFirstIdle').toFixed(0).padStart(26)} ms  ${m(list, 'work').toFixed(0).padStart(9)} ms   ${ratio}`,
      );
    }
    hoverRows.push(
      `${String(count).padStart(8)}   hover right after it came in: now ${m(hovers.now, 'hover').toFixed(2)} ms of script, the cursor shown ${m(hovers.now, 'shown').toFixed(0)} ms after it; ` +
        `before ${m(hovers.before, 'hover').toFixed(2)} ms of script, the cursor shown at its end; ratio of the script times ${(m(hovers.now, 'hover') / m(hovers.before, 'hover')).toFixed(3)}`,
    );
  }
  console.log(hoverRows.join('\n'));
  console.log(`(medians of ${rounds} rounds; Xvfb with llvmpipe; machine load ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} now)`);
} finally {
  await app.dispose();
}
