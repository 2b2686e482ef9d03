// The tool wheel in the real program on the desktop interface: its floating button, a category
// unfolding into tools that run commands, Tab and the middle button over a view, turning by
// dragging, and the colour mode.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForFile, slotPoint } from './app-helpers.mjs';

let app;
appForFile((a) => (app = a));

const page = () => app.page;
const wheelOpen = () => page().evaluate(() => document.querySelector('.wheel') !== null);

test('the desktop has only the tool-wheel button; it opens the ten categories, and a tool runs its command', async () => {
  const fabs = await page().$$eval('.wheel-fab', (els) => els.map((e) => e.className));
  assert.deepEqual(fabs, ['wheel-fab tools-fab']);
  await page().click('.tools-fab');
  await page().waitForSelector('.wheel[aria-label="Werkzeugrad"]', { state: 'attached' });
  const cats = await page().$$eval('.wheel-cat', (els) => els.map((e) => e.getAttribute('aria-label')));
  assert.equal(cats.length, 10);
  assert.equal(cats[0], 'Zuletzt Skizze');
  await page().click('.wheel-cat[aria-label="Zeichnen"]');
  await page().waitForFunction(() => document.querySelectorAll('.wheel-tool').length === 13);
  // Every tool button lies inside the window.
  const outside = await page().$$eval('.wheel-tool', (els) =>
    els.filter((e) => {
      const r = e.getBoundingClientRect();
      return r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight;
    }).length,
  );
  assert.equal(outside, 0);
  await app.screenshot('ws-wheels-1-draw-category');
  await page().click('.wheel-tool[aria-label="Linie"]');
  assert.equal(await wheelOpen(), false);
  assert.equal(await page().evaluate(() => globalThis.__ws.engine.activeCommand?.id), 'line');
  await page().keyboard.press('Escape');
  await page().waitForFunction(() => !globalThis.__ws.engine.isRunning);
});

test('Tab over a view opens the wheel at the pointer and closes it again; the middle button toggles it', async () => {
  const p = await slotPoint(app, 0, 40, 20);
  await page().mouse.move(p.x, p.y);
  await page().keyboard.press('Tab');
  await page().waitForSelector('.wheel', { state: 'attached' });
  const at = await page().$eval('.wheel', (w) => [parseFloat(w.style.left), parseFloat(w.style.top)]);
  assert.ok(Math.abs(at[0] - p.x) < 2 && Math.abs(at[1] - p.y) < 2, `wheel at ${at}, pointer ${p.x},${p.y}`);
  await page().keyboard.press('Tab');
  assert.equal(await wheelOpen(), false);
  await page().mouse.click(p.x, p.y, { button: 'middle' });
  await page().waitForSelector('.wheel', { state: 'attached' });
  // The open category was remembered, Escape closes it first, then the wheel.
  assert.equal(await page().$$eval('.wheel-tool', (els) => els.length), 13);
  await page().keyboard.press('Escape');
  assert.equal(await page().$$eval('.wheel-tool', (els) => els.length), 0);
  await page().keyboard.press('Escape');
  assert.equal(await wheelOpen(), false);
});

test('dragging the ring turns it, the click after the turn is swallowed, and the angle is stored', async () => {
  await page().click('.tools-fab');
  await page().waitForSelector('.wheel', { state: 'attached' });
  const box = await page().$eval('.wheel-cat[aria-label="3D"]', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page().mouse.move(box.x, box.y);
  await page().mouse.down();
  await page().mouse.move(box.x + 30, box.y + 40, { steps: 6 });
  await page().mouse.up();
  const stored = await page().evaluate(() => Number(localStorage.getItem('pramo.cad.wheelRotTools')));
  assert.notEqual(stored, 0);
  assert.equal(await page().$$eval('.wheel-tool', (els) => els.length), 0, 'the release did not open the category');
  await app.screenshot('ws-wheels-2-turned');
  await page().keyboard.press('Escape');
});

test('colour mode shows the palette fan; a tap on a colour makes it the pen colour', async () => {
  await page().click('.tools-fab');
  await page().waitForSelector('.wheel', { state: 'attached' });
  await page().click('.wheel-half.bottom');
  await page().waitForSelector('.wheel-fan .pfan');
  const cell = await page().$('.pfan-cell:not(.empty)');
  const fill = await cell.getAttribute('fill');
  await cell.click();
  const color = await page().evaluate(() => JSON.parse(localStorage.getItem('pramo.cad.brush') ?? '{}').color);
  assert.equal(color, fill);
  await app.screenshot('ws-wheels-3-colours');
  await page().keyboard.press('Escape');
  await page().keyboard.press('Escape');
  assert.equal(await wheelOpen(), false);
});
