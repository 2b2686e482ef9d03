// The status bar and side panel in the real program: a snap chip switches its kind in the
// workspace, the coordinate display follows the cursor over a view, and a work area is added from
// the project page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForFile, slotPoint } from './app-helpers.mjs';

let app;
appForFile((a) => (app = a));

const page = () => app.page;

test('a snap chip switches its kind in the workspace and stays switched in the settings', async () => {
  const chip = '.snapbar .snap-chip[data-kind="mid"]';
  const wasOn = await page().evaluate(() => globalThis.__ws.snapSettings().kinds.mid);
  await page().click(chip);
  assert.equal(await page().evaluate(() => globalThis.__ws.snapSettings().kinds.mid), !wasOn);
  assert.equal(await page().getAttribute(chip, 'aria-pressed'), String(!wasOn));
  const stored = await page().evaluate(() => JSON.parse(localStorage.getItem('pramo.cad.settings') ?? '{}').snap?.kinds?.mid);
  assert.equal(stored, !wasOn);
  // F9 switches snap off; the bar follows and its kind chips are disabled.
  const p = await slotPoint(app, 0, 0, 0);
  await page().mouse.move(p.x, p.y);
  await page().keyboard.press('F9');
  await page().waitForFunction(() => document.querySelector('.snap-master')?.textContent === 'Fang aus');
  assert.equal(await page().$eval(chip, (b) => b.disabled), true);
  await page().keyboard.press('F9');
  await page().waitForFunction(() => document.querySelector('.snap-master')?.textContent === 'Fang an');
  await app.screenshot('ws-panels-1-snapbar');
});

test('the coordinate display shows the cursor position over a view', async () => {
  const p = await slotPoint(app, 0, 30, -20);
  await page().mouse.move(p.x - 5, p.y);
  await page().mouse.move(p.x, p.y);
  await page().waitForSelector('.coords .coord-x');
  const texts = await page().$$eval('.coords .coord', (els) => els.map((e) => e.textContent));
  assert.equal(texts.length, 3);
  assert.match(texts[0], /^X -?\d/);
  assert.equal(await page().$eval('.coords .coord-unit', (e) => e.textContent), 'mm');
  const cursor = await page().evaluate(() => {
    const t = document.querySelector('.coords .coord-x')?.textContent ?? '';
    return Number(t.slice(2).replace(',', '.'));
  });
  assert.ok(Number.isFinite(cursor));
});

test('a work area is added from the project page', async () => {
  await page().click('.panel-tabs >> text=Projekt');
  await page().waitForSelector('.project-pane .area-facts');
  const before = await page().$$eval('.area-row', (rows) => rows.length);
  await page().click('.area-facts [aria-label="Arbeitsfläche hinzufügen"]');
  await page().waitForSelector('.modal >> text=Arbeitsfläche hinzufügen');
  await page().click('.modal-foot >> text=Hinzufügen');
  await page().waitForFunction((n) => document.querySelectorAll('.area-row').length === n + 1, before);
  const state = await page().evaluate(() => ({
    extra: globalThis.__ws.project.data.extraAreas.length,
    main: globalThis.__ws.project.data.workArea.widthMm > 0,
    dirty: globalThis.__ws.project.dirty,
  }));
  assert.equal(state.dirty, true);
  assert.equal(state.extra + (state.main ? 1 : 0), before + 1);
  assert.ok(await page().title().then((t) => t.startsWith('● ')));
  await app.screenshot('ws-panels-2-work-area');
});
