// The workspace frame and its keys in the real window: Ctrl+I on the start screen, the header's
// order at the full and at the smallest window size, view titles that follow the view kind, Alt
// released by a lost focus, Delete in the empty command line, and the handwriting pad over a dialog.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { nextFrames, passFirstStart, settledViews, slotPoint, toastsSeen } from './app-helpers.mjs';

let app;
const page = () => app.page;

before(async () => {
  app = await launchApp();
  await passFirstStart(app);
  await page().evaluate(() => {
    globalThis.__quarvelApp.addWorkspacePiece({
      name: 'test context',
      build: (ctx) => {
        globalThis.__ws = ctx;
        return {};
      },
    });
  });
});
after(async () => {
  await app?.dispose();
});

test('Ctrl+I on the start screen imports a file into a new project, asking for the file once', async () => {
  const file = join(app.home, 'Rahmen.svg');
  writeFileSync(file, '<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="50mm" viewBox="0 0 100 50"><rect x="10" y="10" width="80" height="30"/></svg>');
  await app.testCall('dialogAnswers', { open: file });
  const logBefore = (await app.testCall('dialogLog')).length;
  await page().waitForSelector('.start-side');
  await app.screenshot('ws-frame-1-start');
  await page().keyboard.press('Control+i');
  await page().waitForSelector('.wizard');
  await page().click('.wizard >> text=Weiter');
  await page().click('.wizard >> text=Erstellen');
  await page().waitForSelector('.workspace');
  await page().waitForFunction(() => globalThis.__ws?.doc.state.entities.length > 0, null, { timeout: 20000 });
  const dialogs = (await app.testCall('dialogLog')).slice(logBefore);
  assert.equal(dialogs.length, 1, JSON.stringify(dialogs));
  await settledViews(app);
  await app.screenshot('ws-frame-2-imported');
});

const headerItems = () =>
  page().$$eval('.ws-bar > *', (els) => {
    const bar = els[0].parentElement.getBoundingClientRect();
    return els.map((e) => {
      const r = e.getBoundingClientRect();
      return { place: e.dataset.header ?? '', title: e.getAttribute('title') ?? '', inside: r.right <= bar.right + 0.5 && r.left >= bar.left - 0.5 };
    });
  });

for (const [width, height] of [
  [1440, 900],
  [800, 560],
]) {
  test(`the header holds its buttons in order, all inside the window, at ${width} x ${height}`, async () => {
    await app.testCall('resize', { width, height });
    await page().waitForFunction(([w, h]) => window.innerWidth === w && window.innerHeight === h, [width, height]);
    await nextFrames(app);
    const items = await headerItems();
    assert.deepEqual(
      items.map((i) => i.place),
      ['home', 'name', 'spacer', 'undo', 'redo', 'edit-sep', 'views', 'mode', 'panel', 'views-sep', 'import', 'export', 'sync', 'settings', 'saveAs', 'save'],
    );
    assert.equal(items[0].title, 'Startbildschirm');
    assert.deepEqual(items.filter((i) => !i.inside).map((i) => i.place), []);
    await app.screenshot(`ws-frame-3-header-${width}`);
  });
}

test('choosing "Front" in a view title menu renames the title and its accessible name', async () => {
  await app.testCall('resize', { width: 1440, height: 900 });
  await page().waitForFunction(() => window.innerWidth === 1440);
  await page().evaluate(() => globalThis.__ws.viewport.setMaximized(null));
  await settledViews(app);
  const title = () => page().$eval('.vp-frame .vp-title', (t) => ({ text: t.textContent, name: t.getAttribute('aria-label') }));
  assert.deepEqual(await title(), { text: 'Draufsicht ▾', name: 'Draufsicht – Ansichtsmenü' });
  await page().click('.vp-frame .vp-title');
  await page().waitForSelector('.menu');
  await page().click('.menu .menu-item >> text=Front');
  await page().waitForSelector('.menu', { state: 'detached' });
  assert.deepEqual(await title(), { text: 'Front ▾', name: 'Front – Ansichtsmenü' });
  await app.screenshot('ws-frame-4-front-title');
  await page().click('.vp-frame .vp-title');
  await page().click('.menu .menu-item >> text=Draufsicht');
  assert.deepEqual(await title(), { text: 'Draufsicht ▾', name: 'Draufsicht – Ansichtsmenü' });
});

test('Alt turns snapping off only while held: a lost window focus ends it', async () => {
  const corner = await page().evaluate(() => {
    const ws = globalThis.__ws;
    ws.viewport.setMaximized(0);
    const [line] = ws.doc.addEntities([{ curve: { type: 'line', a: [200, 200], b: [600, 300] }, plane: { kind: 'xy', offset: 0 } }]);
    ws.doc.clearSelection();
    ws.viewport.zoomExtents(0);
    return line.id;
  });
  assert.ok(corner);
  await settledViews(app);
  const end = await page().evaluate(() => {
    const vp = globalThis.__ws.viewport;
    const p = vp.toScreen(0, [200, 200, 0]);
    const r = vp.root.getBoundingClientRect();
    return { x: r.left + p[0] + 3, y: r.top + p[1] + 2 };
  });
  const marker = () => page().$eval('.snap-marker', (m) => ({ shown: m.style.display !== 'none', kind: m.dataset.kind ?? '' }));
  await page().mouse.move(end.x - 20, end.y - 20);
  await page().mouse.move(end.x, end.y);
  assert.deepEqual(await marker(), { shown: true, kind: 'end' });
  await page().keyboard.down('Alt');
  await page().waitForFunction(() => document.querySelector('.snap-marker').style.display === 'none');
  await app.screenshot('ws-frame-5-alt-held');
  // Alt+Tab: the window loses the focus and never sees the key go up.
  await page().evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.deepEqual(await marker(), { shown: true, kind: 'end' });
  await app.screenshot('ws-frame-6-after-blur');
  await page().keyboard.up('Alt');
});

test('Delete with the focus in the empty command line removes the selection', async () => {
  const before = await page().evaluate(() => {
    const ws = globalThis.__ws;
    ws.doc.selectAll();
    return ws.doc.state.entities.length;
  });
  assert.ok(before > 0);
  await page().click('.cmdline .cmd-input');
  assert.equal(await page().evaluate(() => document.activeElement?.value), '');
  await page().keyboard.press('Delete');
  await page().waitForFunction(() => globalThis.__ws.doc.state.entities.length === 0);
  await app.screenshot('ws-frame-7-deleted');
  await page().keyboard.press('Control+z');
  assert.equal(await page().evaluate(() => globalThis.__ws.doc.state.entities.length), before);
});

test('Escape on the handwriting pad over a dialog closes the pad and leaves the dialog open', async () => {
  await page().evaluate(() => globalThis.__ws.viewport.setMaximized(null));
  const project = await page().$('.panel-tabs >> text=Projekt');
  await project.click();
  await page().click('[aria-label="Arbeitsfläche hinzufügen"]');
  await page().waitForSelector('.overlay input');
  const field = await page().evaluateHandle(() => [...document.querySelectorAll('.overlay input')].find((i) => i.type === 'number' || i.inputMode === 'decimal'));
  assert.ok(await field.evaluate((f) => !!f), 'the dialog has a number field');
  await field.evaluate((f) => {
    const r = f.getBoundingClientRect();
    const init = { bubbles: true, cancelable: true, composed: true, pointerId: 7, pointerType: 'pen', button: 0, buttons: 1, clientX: r.left + 5, clientY: r.top + 5 };
    f.dispatchEvent(new PointerEvent('pointerdown', init));
    f.dispatchEvent(new PointerEvent('pointerup', { ...init, buttons: 0 }));
  });
  await page().waitForSelector('.hw-canvas');
  await app.screenshot('ws-frame-8-pad-over-dialog');
  await page().keyboard.press('Escape');
  await page().waitForSelector('.hw-canvas', { state: 'detached' });
  assert.ok(await page().$('.overlay'), 'the dialog is still open');
  await app.screenshot('ws-frame-9-pad-closed');
  await page().keyboard.press('Escape');
  await page().waitForSelector('.overlay', { state: 'detached' });
  assert.ok(!(await toastsSeen(app)).some((t) => t.text.includes('hinzugefügt')));
});
