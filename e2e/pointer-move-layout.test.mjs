// Pointer moves over the views in the real window, read from the page's own trace: a move writes
// the status bar's coordinates and the snap marker, and nothing in it may then read the layout
// back (which makes the page lay itself out inside every move). The snap marker and the
// coordinates still show the snapped point where it is.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForFile, settledViews, sleep } from './app-helpers.mjs';

let app;
appForFile((a) => (app = a));

/** Page coordinates of a world point in the top view. */
function pagePoint(world) {
  return app.page.evaluate((w) => {
    const vp = globalThis.__ws.viewport;
    const p = vp.toScreen(0, w);
    const r = vp.canvas.getBoundingClientRect();
    return { x: r.left + p[0], y: r.top + p[1] };
  }, world);
}

test('no move over the views lays out the page; marker and coordinates follow the snapped end point', async () => {
  await app.page.evaluate(() => {
    const { doc } = globalThis.__ws;
    const plane = { kind: 'xy', offset: 0 };
    doc.addEntities(
      Array.from({ length: 40 }, (_, i) => ({ curve: { type: 'line', a: [i * 25, 0], b: [i * 25 + 7, 50] }, plane })),
      'Linien',
    );
    doc.clearSelection();
  });
  await settledViews(app);
  const cdp = await app.page.context().newCDPSession(app.page);
  const events = [];
  const collected = (e) => events.push(...e.value);
  cdp.on('Tracing.dataCollected', collected);
  await cdp.send('Tracing.start', { categories: 'devtools.timeline,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
  // Along the lines' lower ends, with snaps on and off them.
  for (let i = 0; i < 40; i++) {
    const p = await pagePoint([i * 12, 3, 0]);
    await app.page.mouse.move(p.x, p.y);
    await sleep(16);
  }
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  await done;
  cdp.off('Tracing.dataCollected', collected);
  const moves = events.filter((e) => e.name === 'EventDispatch' && e.ph === 'X' && e.args?.data?.type === 'pointermove');
  const layouts = events.filter((e) => e.name === 'Layout' && (e.ph === 'X' || e.ph === 'B'));
  const forced = moves.filter((m) => layouts.some((l) => l.tid === m.tid && l.ts >= m.ts && l.ts <= m.ts + m.dur));
  assert.ok(moves.length >= 30, `${moves.length} Zeigerbewegungen im Trace`);
  assert.equal(forced.length, 0, `${forced.length} von ${moves.length} Bewegungen mit erzwungenem Layout`);

  // Near the end point (57, 50): the marker sits on it and the coordinates read it.
  const end = await pagePoint([57, 50, 0]);
  await app.page.mouse.move(end.x + 2, end.y - 1);
  await app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const shown = await app.page.evaluate(() => {
    const m = document.querySelector('.snap-marker').getBoundingClientRect();
    const coords = [...document.querySelectorAll('.coords .coord')].map((c) => c.textContent);
    return { kind: document.querySelector('.snap-marker').dataset.kind, centre: [m.left + m.width / 2, m.top + m.height / 2], coords };
  });
  assert.equal(shown.kind, 'end');
  assert.ok(Math.hypot(shown.centre[0] - end.x, shown.centre[1] - end.y) < 1.5, `Marke bei ${shown.centre}, Endpunkt bei ${end.x}, ${end.y}`);
  assert.deepEqual(
    shown.coords.map((c) => c.replace(/\s+/g, ' ')),
    ['X 57', 'Y 50', 'Z 0'],
  );
});
