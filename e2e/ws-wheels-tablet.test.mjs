// The touch interface in the real program (stored interface choice "tablet"): the floating
// buttons, the system wheel with its categories and quick actions, the drawer's steps page and the
// undo button's zones.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { newDefaultProject, switchToTouchInterface, waitForToast } from './app-helpers.mjs';

let app;

async function captureWorkspace() {
  await app.page.evaluate(() => {
    globalThis.__quarvelApp.addWorkspacePiece({
      name: 'test context',
      build: (ctx) => {
        globalThis.__ws = ctx;
        return {};
      },
    });
  });
}

before(async () => {
  app = await launchApp();
  await switchToTouchInterface(app);
  await captureWorkspace();
  await newDefaultProject(app);
});
after(async () => {
  await app?.dispose();
});

const page = () => app.page;

/** Adds a line to the drawing in one undo step, as the line command would. */
async function addLine() {
  await page().evaluate(() => {
    globalThis.__ws.doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [40, 10] }, plane: { kind: 'xy', offset: 0 } }], 'Linie');
  });
}

test('the touch interface hides the desktop controls and shows the floating buttons in one view', async () => {
  assert.ok(await page().$('.workspace.mobile-ui'));
  const fabs = await page().$$eval('.wheel-fab', (els) => els.map((e) => ({ cls: e.classList[1], hidden: e.hidden })));
  assert.deepEqual(
    fabs.map((f) => f.cls),
    ['tools-fab', 'sys-fab', 'undo-fab', 'copy-fab'],
  );
  assert.equal(fabs.find((f) => f.cls === 'copy-fab').hidden, true, 'nothing selected: no copy button');
  assert.equal(await page().evaluate(() => globalThis.__ws.viewport.maximized !== null), true);
  assert.equal(await page().$eval('.ws-bar', (e) => getComputedStyle(e).display), 'none');
  assert.ok(await page().$('.vp .m-tabs'));
  await app.screenshot('ws-wheels-4-tablet');
});

test('the system wheel lists its categories; snapping items keep it open; the grid quick action steps the spacing', async () => {
  await page().click('.sys-fab');
  await page().waitForSelector('.wheel.system-wheel', { state: 'attached' });
  const cats = await page().$$eval('.wheel-cat', (els) => els.map((e) => e.getAttribute('aria-label').replace(/\u00ad/g, '')));
  assert.deepEqual(cats, ['Datei', 'Ansicht', 'Arbeitsflächen', 'Fang', 'Raster', 'Fräsen', 'Sync', 'Einstellungen']);
  await page().click('.wheel-cat[aria-label="Fang"]');
  await page().waitForSelector('.wheel-tool[aria-label="Fang an"]');
  await app.screenshot('ws-wheels-5-system-wheel');
  await page().click('.wheel-tool[aria-label="Fang an"]');
  await page().waitForSelector('.wheel-tool[aria-label="Fang aus"]');
  assert.equal(await page().evaluate(() => globalThis.__ws.snapSettings().enabled), false);
  await page().click('.wheel-tool[aria-label="Fang aus"]');
  const before = await page().evaluate(() => globalThis.__ws.project.data.grid.spacingMm);
  const raster = await page().$('.wheel-quick[aria-label^="Raster"]');
  await raster.click();
  const afterStep = await page().evaluate(() => globalThis.__ws.project.data.grid.spacingMm);
  assert.ok(afterStep > before, `${before} -> ${afterStep}`);
  await page().keyboard.press('Escape');
  await page().keyboard.press('Escape');
  assert.equal(await page().$('.wheel'), null);
});

test('the system wheel opened from its button in the top right corner stays inside the window, its close chip too', async () => {
  await page().click('.sys-fab');
  await page().waitForSelector('.wheel.system-wheel', { state: 'attached' });
  // Measured once the wheel has finished opening.
  await page().evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    await Promise.all(document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity).map((a) => a.finished.catch(() => {})));
  });
  const outside = await page().$$eval('.wheel .wheel-cat, .wheel .wheel-chip', (els) =>
    els
      .filter((e) => {
        const r = e.getBoundingClientRect();
        return r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight;
      })
      .map((e) => e.getAttribute('aria-label')),
  );
  assert.deepEqual(outside, []);
  await app.screenshot('ws-wheels-system-corner');
  await page().click('.wheel-chip[aria-label="Menü schließen"]');
  assert.equal(await page().$('.wheel'), null);
});

test('choosing a view kind in the drawer renames the view title', async () => {
  const title = () => page().$eval('.vp-frame .vp-title', (t) => ({ text: t.textContent, name: t.getAttribute('aria-label') }));
  const before = await title();
  await page().click('.m-tab[aria-label="Ansichten"]');
  await page().waitForSelector('.m-drawer.open');
  await page().click('.m-drawer.open .m-row >> text=Front');
  await page().waitForFunction(() => document.querySelector('.vp-frame .vp-title')?.textContent === 'Front ▾');
  assert.deepEqual(await title(), { text: 'Front ▾', name: 'Front – Ansichtsmenü' });
  await app.screenshot('ws-wheels-drawer-front');
  await page().click('.m-drawer.open .m-row >> text=' + before.text.replace(' ▾', ''));
  await page().click('.m-drawer-head [aria-label="Schublade schließen"]');
});

test('Ctrl+Z and Ctrl+Y with nothing to undo say so, as the undo button does', async () => {
  assert.equal(await page().evaluate(() => globalThis.__ws.doc.canUndo), false);
  await page().keyboard.press('Control+z');
  await waitForToast(app, 'Nichts mehr rückgängig zu machen');
  await page().keyboard.press('Control+y');
  await waitForToast(app, 'Nichts zum Wiederherstellen');
  await app.screenshot('ws-wheels-touch-undo-toast');
});

test('a work area added from the system wheel shows on the project page at once', async () => {
  const openProjectPage = async () => {
    await page().click('.m-tab[aria-label="Ebenen"]');
    await page().waitForSelector('.m-drawer.open');
    await page().click('.m-drawer.open .panel-tabs >> text=Projekt');
    await page().waitForSelector('.m-drawer.open .area-facts');
    return page().$eval('.m-drawer.open .area-facts', (e) => e.textContent);
  };
  const closeDrawer = () => page().click('.m-drawer-head [aria-label="Schublade schließen"]');
  const before = await openProjectPage();
  await closeDrawer();
  await page().click('.sys-fab');
  await page().waitForSelector('.wheel.system-wheel', { state: 'attached' });
  await page().click('.wheel-cat[aria-label^="Arbeits"]');
  await page().click('.wheel-tool[aria-label="Hinzufügen"]');
  await page().waitForSelector('.overlay .modal');
  await app.screenshot('ws-wheels-area-dialog');
  await page().click('.overlay .modal-foot button >> text=Hinzufügen');
  await page().waitForSelector('.overlay', { state: 'detached' });
  const areas = await page().evaluate(() => globalThis.__ws.project.data.extraAreas.map((a) => a.name));
  assert.equal(areas.length, 1);
  const after = await openProjectPage();
  assert.notEqual(after, before);
  assert.ok(after.includes(areas[0]), after);
  await app.screenshot('ws-wheels-area-listed');
  await page().click('.m-drawer.open .panel-tabs >> text=Ebenen');
  await closeDrawer();
});

test('the steps page shows the latest step below "jetzt"; the undo button undoes and deletes by zone', async () => {
  await addLine();
  await addLine();
  assert.equal(await page().evaluate(() => globalThis.__ws.doc.state.entities.length), 2);
  await page().click('.m-tab[aria-label^="Schritte"]');
  await page().waitForSelector('.m-drawer.open .m-steps');
  const rows = await page().$$eval('.m-step-list > *', (els) => els.map((e) => e.className));
  assert.equal(rows[0], 'm-step-now');
  assert.equal(rows.length, 3);
  await app.screenshot('ws-wheels-6-steps');
  await page().click('.m-step-list .m-step');
  await page().waitForFunction(() => globalThis.__ws.doc.state.entities.length === 1);
  await page().click('.m-drawer-head [aria-label="Schublade schließen"]');

  // Select the remaining line and tap the lower right zone of the undo button: it is deleted.
  await page().evaluate(() => globalThis.__ws.doc.selectAll());
  await page().waitForFunction(() => !document.querySelector('.copy-fab').hidden);
  const box = await page().$eval('.undo-fab', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  await page().mouse.click(box.x + box.w * 0.8, box.y + box.h * 0.8);
  await page().waitForFunction(() => globalThis.__ws.doc.state.entities.length === 0);
  // The top zone undoes the deletion.
  await page().mouse.click(box.x + box.w / 2, box.y + box.h * 0.2);
  await page().waitForFunction(() => globalThis.__ws.doc.state.entities.length === 1);
});

test('a dragged floating button stores its place as fractions of the views and stays where it was dropped', async () => {
  const box = await page().$eval('.tools-fab', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page().mouse.move(box.x, box.y);
  await page().mouse.down();
  await page().mouse.move(box.x - 200, box.y - 150, { steps: 8 });
  await page().mouse.up();
  assert.equal(await page().$('.wheel'), null, 'a drag is no tap');
  const stored = await page().evaluate(() => JSON.parse(localStorage.getItem('pramo.cad.wheelFab') ?? 'null'));
  assert.ok(stored && stored.x > 0 && stored.x < 1 && stored.y > 0 && stored.y < 1);
  const placed = await page().$eval('.tools-fab', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  assert.ok(Math.abs(placed.x - (box.x - 200)) < 3 && Math.abs(placed.y - (box.y - 150)) < 3, JSON.stringify(placed));
});

test('a floating button dropped onto the command line settles clear of it and still opens its wheel', async () => {
  const centreOf = (sel) =>
    page().$eval(sel, (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
  const fab = await centreOf('.tools-fab');
  const line = await centreOf('.cmdline');
  await page().mouse.move(fab.x, fab.y);
  await page().mouse.down();
  await page().mouse.move(line.x, line.y, { steps: 10 });
  await page().mouse.up();
  assert.equal(await page().$('.wheel'), null, 'a drag is no tap');
  const placed = await centreOf('.tools-fab');
  const clear = placed.right <= line.left || placed.left >= line.right || placed.bottom <= line.top || placed.top >= line.bottom;
  assert.ok(clear, `button ${JSON.stringify(placed)} under the command line ${JSON.stringify(line)}`);
  await app.screenshot('ws-wheels-fab-off-cmdline');
  await page().mouse.click(placed.x, placed.y);
  await page().waitForSelector('.wheel:not(.system-wheel)', { state: 'attached', timeout: 5000 });
  await page().keyboard.press('Escape');
  await page().waitForFunction(() => document.querySelector('.wheel') === null);
});
