// Gumball values in the real program: a tap on the X arrow of a selected line opens the typed move
// box, and 12,5 with Enter moves the line by 12.5 mm along X in one undo step.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForFile } from './app-helpers.mjs';

let app;
appForFile((a) => (app = a));

const page = () => app.page;
const lineStart = () => page().evaluate(() => globalThis.__ws.doc.state.entities[0].curve.a);

test('a tap on the X arrow opens the move box and a typed 12,5 moves the selection', async () => {
  await page().evaluate(() => {
    const doc = globalThis.__ws.doc;
    const [line] = doc.addEntities([{ curve: { type: 'line', a: [20, 30], b: [120, 80] }, plane: { kind: 'xy', offset: 0 } }]);
    doc.select([line.id]);
  });
  await page().waitForSelector('.gumball .gumball-view polygon');
  const before = await lineStart();
  const undoSteps = await page().evaluate(() => globalThis.__ws.doc.historySnapshot().undo.length);
  const arrow = await page().$eval('.gumball .gumball-view polygon[fill="#ff5a5a"]', (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page().mouse.move(arrow.x, arrow.y);
  await page().mouse.down();
  await page().mouse.up();
  await page().waitForSelector('.gumball-input-box .gumball-input');
  assert.equal(await page().getAttribute('.gumball-input', 'placeholder'), 'X in mm');
  await app.screenshot('ws-panels-3-gumball-box');
  await page().keyboard.type('12,5');
  await page().keyboard.press('Enter');
  await page().waitForSelector('.gumball-input-box', { state: 'detached' });
  const after = await lineStart();
  assert.ok(Math.abs(after[0] - before[0] - 12.5) < 1e-9, `${before} -> ${after}`);
  assert.ok(Math.abs(after[1] - before[1]) < 1e-9);
  assert.equal(await page().evaluate(() => globalThis.__ws.doc.historySnapshot().undo.length), undoSteps + 1);
  assert.equal(await page().evaluate(() => globalThis.__ws.doc.undoLabel), 'Verschieben');
});
