// The object-info box over a revolved tube in the real window: it shows the exact sizes of the
// body and typed values move it exactly, whatever its display mesh measures.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForFile, enterCommandLine, waitForIdle, waitForPrompt } from './app-helpers.mjs';

let app;
appForFile((a) => (app = a));
const typeLine = (text) => enterCommandLine(app, text);

const chips = () =>
  app.page.evaluate(() =>
    ['pos', 'size'].flatMap((row) => ['x', 'y', 'z'].map((a) => document.querySelector(`.objinfo .objinfo-${row} .objinfo-${a}`)?.textContent ?? '')),
  );

test('a Ø60 × 40 tube reads 60, moves to Lage Z = 0 and keeps Größe X = 60 exactly', async () => {
  // A rectangle 10 wide, 40 high, 20 from the y axis, turned about that axis: a tube Ø60 × 40.
  await app.page.click('.cmd-input');
  await typeLine('Rechteck');
  await waitForPrompt(app, 'Erste Ecke');
  await typeLine('20;0');
  await waitForPrompt(app, 'Andere Ecke');
  await typeLine('30;40');
  await waitForIdle(app);
  await app.page.evaluate(() => {
    const doc = globalThis.__ws.doc;
    doc.select(doc.state.entities.map((e) => e.id));
  });
  await typeLine('Rotieren');
  await waitForPrompt(app, 'Anfang der Drehachse');
  await typeLine('0;0');
  await waitForPrompt(app, 'Ende der Drehachse');
  await typeLine('0;10');
  await waitForPrompt(app, 'Drehwinkel');
  await typeLine('360');
  await waitForIdle(app);
  await app.page.waitForFunction(() => globalThis.__ws.doc.state.bodies.length === 1, null, { timeout: 30000 });
  await app.page.evaluate(() => {
    const doc = globalThis.__ws.doc;
    doc.select([doc.state.bodies[0].id]);
  });
  const exact = ['X -30', 'Y 0', 'Z -30', 'X 60', 'Y 40', 'Z 60'];
  await app.page
    .waitForFunction((want) => {
      const got = ['pos', 'size'].flatMap((row) => ['x', 'y', 'z'].map((a) => document.querySelector(`.objinfo .objinfo-${row} .objinfo-${a}`)?.textContent ?? ''));
      return JSON.stringify(got) === JSON.stringify(want);
    }, exact, { timeout: 30000 })
    .catch(() => undefined);
  assert.deepEqual(await chips(), exact);

  await app.page.click('.objinfo .objinfo-pos .objinfo-z');
  await app.page.fill('.objinfo-input', '0');
  await app.page.press('.objinfo-input', 'Enter');
  const xf = await app.page.evaluate(() => globalThis.__ws.doc.state.bodies[0].xf);
  assert.deepEqual(xf, [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 30]);

  // The width typed as it is changes nothing (on the mesh it scaled the tube by 1.000312).
  await app.page.click('.objinfo .objinfo-size .objinfo-x');
  await app.page.fill('.objinfo-input', '60');
  await app.page.press('.objinfo-input', 'Enter');
  const scaled = await app.page.evaluate(() => globalThis.__ws.doc.state.bodies[0].xf);
  assert.ok(Math.abs(scaled[0] - 1) < 1e-12 && Math.abs(scaled[11] - 30) < 1e-9, JSON.stringify(scaled));
});
