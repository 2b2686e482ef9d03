// A command typed fully in the command line after a click into a view, in the real window:
// the pointer has left the views, so no stale cursor from that view may steer what is typed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForFile, enterCommandLine, waitForIdle, waitForPrompt } from './app-helpers.mjs';

let app;
appForFile((a) => (app = a));
const typeLine = (text) => enterCommandLine(app, text);

test('a rectangle typed after clicking into the perspective view goes where it was typed', async () => {
  // A click low in the perspective view: on the ground in front of the work area (y < 0).
  const spot = await app.page.evaluate(() => {
    const frames = [...document.querySelectorAll('.vp-frame')];
    const frame = frames.find((f) => f.querySelector('.vp-title')?.textContent.includes('Perspektive'));
    const r = frame.getBoundingClientRect();
    return { x: r.left + r.width * 0.3, y: r.top + r.height * 0.9 };
  });
  await app.page.mouse.move(spot.x, spot.y);
  await app.page.mouse.click(spot.x, spot.y);
  const seen = await app.page.evaluate(() => globalThis.__ws.engine.cursor?.point ?? null);
  assert.ok(seen && seen[1] < 5, `the click met the ground in front of the work area: ${JSON.stringify(seen)}`);
  await app.page.keyboard.press('Escape');

  await app.page.click('.cmd-input');
  await typeLine('Rechteck');
  await waitForPrompt(app, 'Erste Ecke');
  await typeLine('5;5');
  await waitForPrompt(app, 'Andere Ecke');
  await typeLine('290');
  await waitForPrompt(app, 'Seite B');
  const marker = await app.page.evaluate(() => getComputedStyle(document.querySelector('.snap-marker')).display);
  await typeLine('190');
  await waitForIdle(app);
  const curves = await app.page.evaluate(() => globalThis.__ws.doc.state.entities.map((e) => e.curve));
  assert.deepEqual(curves, [{ type: 'polyline', points: [[5, 5], [295, 5], [295, 195], [5, 195]], closed: true }]);
  assert.equal(marker, 'none', 'no snap marker at the old spot');
});
