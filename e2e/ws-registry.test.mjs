// The workspace's registered commands, toolbar and layers panel in the real program: the toolbar
// tabs, a layer added, renamed and hidden through the panel, and an edit command and a fill run
// from the command line.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForFile, slotPoint, withApp } from './app-helpers.mjs';

let app;
appForFile((a) => (app = a));

const page = () => app.page;
const layerNames = () => page().$$eval('.layers .layer', (rows) => rows.map((r) => r.querySelector('.layer-name, .layer-rename')?.textContent ?? ''));
const docLayers = () => page().evaluate(() => globalThis.__ws.doc.state.layers.map((l) => ({ name: l.name, visible: l.visible })));

async function typeCommand(text) {
  const p = await slotPoint(app, 0, 0, 0);
  await page().mouse.move(p.x, p.y);
  await page().keyboard.type(text);
  await page().keyboard.press('Enter');
}

test('the toolbar shows its five tabs, the draw tools first, and every command of the registry exists', async () => {
  // The names as they read: the soft hyphens that let a long one break in its tab are left out.
  const tabs = await page().$$eval('.tools .tools-tab', (els) => els.map((e) => e.textContent.replace(/\u00ad/g, '')));
  assert.deepEqual(tabs, ['Zeichnen', 'Bearbeiten', '3D', '3D ändern', 'Fräsen']);
  const draw = await page().$$eval('.tools-list .tool', (els) => els.map((e) => e.dataset.command));
  assert.deepEqual(draw, ['sketch', 'freehand', 'line', 'polyline', 'curve', 'arc', 'circle', 'ellipse', 'rectangle', 'polygon', 'star', 'text']);
  await page().click('.tools-tab[data-tab="edit"]');
  const edit = await page().$$eval('.tools-list .tool', (els) => els.map((e) => e.dataset.command));
  assert.equal(edit.length, 21);
  assert.equal(await page().getAttribute('.tool[data-command="move"]', 'title'), 'Verschieben (VS)');
  const ids = await page().evaluate(() => [...globalThis.__ws.engine.commands.keys()]);
  for (const id of ['move', 'offset', 'applyFill', 'pf-unite', 'text', 'box', 'booleanSplit', 'freeformSrf', 'arrayPolar', 'group', 'quarvel', 'camGcode', 'brush-spray']) {
    assert.ok(ids.includes(id), id);
  }
  assert.deepEqual(await page().evaluate(() => globalThis.__ws.engine.conflicts), []);
  await app.screenshot('ws-registry-1-toolbar');
});

test('a layer is added, renamed and hidden through the layers panel', async () => {
  const before = (await docLayers()).length;
  await page().click('.layers [aria-label="Neue Ebene"]');
  await page().click('.menu .menu-item >> text=Neue Ebene');
  await page().waitForFunction((n) => document.querySelectorAll('.layers .layer').length === n, before + 1);
  await page().dblclick('.layers .layer >> nth=0 >> .layer-name');
  await page().fill('.layer-rename', 'Kontur');
  await page().press('.layer-rename', 'Enter');
  await page().waitForFunction(() => document.querySelector('.layers .layer .layer-name')?.textContent === 'Kontur');
  assert.equal((await layerNames())[0], 'Kontur');
  // The bottom layer is not the current one, so it may be hidden.
  const bottom = (await docLayers())[0].name;
  await page().click(`.layers [aria-label="${bottom} ausblenden"]`);
  await page().waitForSelector(`.layers [aria-label="${bottom} einblenden"]`);
  const layers = await docLayers();
  assert.deepEqual(
    layers.map((l) => [l.name, l.visible]),
    [
      [bottom, false],
      ['Kontur', true],
    ].slice(0, layers.length),
  );
  assert.equal(await page().evaluate(() => globalThis.__ws.doc.undoLabel), 'Ebene ändern');
  await app.screenshot('ws-registry-2-layers');
});

test('"Verschieben" from the command line moves the selection and marks its toolbar button; "Füllen" fills a circle', async () => {
  const ids = await page().evaluate(() => {
    const ws = globalThis.__ws;
    const plane = { kind: 'xy', offset: 0 };
    const made = ws.doc.addEntities([
      { curve: { type: 'line', a: [0, 0], b: [50, 0] }, plane },
      { curve: { type: 'circle', center: [100, 100], radius: 20 }, plane },
    ]);
    return made.map((e) => e.id);
  });
  await page().click('.tools-tab[data-tab="draw"]');
  await page().evaluate((id) => globalThis.__ws.doc.select([id]), ids[0]);
  await typeCommand('Verschieben');
  await page().waitForSelector('.tools-list .tool.on[data-command="move"]');
  assert.equal(await page().$eval('.tools-tab.on', (e) => e.textContent.replace(/\u00ad/g, '')), 'Bearbeiten');
  await page().keyboard.type('0;0');
  await page().keyboard.press('Enter');
  await page().keyboard.type('10;5');
  await page().keyboard.press('Enter');
  await page().waitForFunction((id) => globalThis.__ws.doc.entity(id).curve.a[0] === 10, ids[0]);
  const moved = await page().evaluate((id) => globalThis.__ws.doc.entity(id).curve, ids[0]);
  assert.deepEqual([moved.a, moved.b], [
    [10, 5],
    [60, 5],
  ]);
  await page().waitForFunction(() => !globalThis.__ws.engine.isRunning);
  assert.equal(await page().$('.tools-list .tool.on'), null);

  await page().evaluate((id) => globalThis.__ws.doc.select([id]), ids[1]);
  await typeCommand('Füllen');
  await page().waitForFunction(() => !globalThis.__ws.engine.isRunning || globalThis.__ws.doc.undoLabel === 'Füllen');
  if (await page().evaluate(() => globalThis.__ws.engine.isRunning)) await page().keyboard.press('Enter');
  await page().waitForFunction((id) => !!globalThis.__ws.doc.entity(id).fill, ids[1]);
  assert.equal(await page().evaluate(() => globalThis.__ws.doc.undoLabel), 'Füllen');
  assert.ok(await withApp(app, (a) => a.doc.dirty));
  await app.screenshot('ws-registry-3-commands');
});

test('"Kontrollpunkte" shows the grips of a line; dragging one moves its end in one step; Escape hides them', async () => {
  const id = await page().evaluate(() => {
    const ws = globalThis.__ws;
    const [line] = ws.doc.addEntities([{ curve: { type: 'line', a: [200, 200], b: [300, 200] }, plane: { kind: 'xy', offset: 0 } }]);
    ws.doc.select([line.id]);
    return line.id;
  });
  await typeCommand('Kontrollpunkte');
  await page().waitForFunction(() => !globalThis.__ws.engine.isRunning);
  // The grip at the line's end, in page coordinates of the top view.
  const grip = await page().evaluate(() => {
    const vp = globalThis.__ws.viewport;
    const s = vp.projector(0)([300, 200, 0]);
    const slot = vp.viewRect(0);
    const r = vp.root.getBoundingClientRect();
    return { x: r.left + slot.x + s[0], y: r.top + slot.y + s[1] };
  });
  await page().mouse.move(grip.x, grip.y);
  await page().mouse.down();
  for (let i = 1; i <= 5; i++) await page().mouse.move(grip.x + 8 * i, grip.y);
  await page().mouse.up();
  await page().waitForFunction((lineId) => globalThis.__ws.doc.entity(lineId).curve.b[0] > 310, id);
  const curve = await page().evaluate((lineId) => globalThis.__ws.doc.entity(lineId).curve, id);
  assert.deepEqual(curve.a, [200, 200]);
  assert.equal(await page().evaluate(() => globalThis.__ws.doc.undoLabel), 'Kontrollpunkt');
  await page().keyboard.press('Escape');
  assert.equal(await page().evaluate(() => globalThis.__ws.drawingScene.gripPoints.visible), false);
});
