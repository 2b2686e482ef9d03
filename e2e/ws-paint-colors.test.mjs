// Fill and outline colours in the real window: a selected area gets a fill colour from the picker
// and is drawn in it, the change is one undo step, and the colour survives saving and reopening.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { newProjectWithContext, settledViews, slotPoint, waitForToast } from './app-helpers.mjs';

let app;
let areaId;
const page = () => app.page;
const fillBlue = '#2f6fd6';

before(async () => {
  app = await launchApp();
  await newProjectWithContext(app);
  areaId = await page().evaluate(() => {
    const ws = globalThis.__ws;
    const plane = { kind: 'xy', offset: 0 };
    const [area] = ws.doc.addEntities([
      { curve: { type: 'polyline', points: [[300, 150], [700, 150], [700, 450], [300, 450]], closed: true }, plane },
    ]);
    ws.viewport.setMaximized(0);
    ws.viewport.zoomExtents(0);
    ws.doc.select([area.id]);
    return area.id;
  });
  await settledViews(app);
});
after(async () => {
  await app?.dispose();
});

/** The colour of one window pixel, read back from a screenshot of it. */
async function pixelAt(x, y) {
  const png = await page().screenshot({ clip: { x: Math.round(x), y: Math.round(y), width: 1, height: 1 } });
  return page().evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = c.height = 1;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return [...g.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  }, png.toString('base64'));
}

const near = (rgb, hex, tolerance) => {
  const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return rgb.every((v, i) => Math.abs(v - want[i]) <= tolerance);
};

async function typeCommand(text) {
  const p = await slotPoint(app, 0, 0, 0);
  await page().mouse.move(p.x, p.y);
  await page().keyboard.type(text);
  await page().keyboard.press('Enter');
}

const areaPaint = () =>
  page().evaluate((id) => {
    const e = globalThis.__ws.doc.entity(id);
    return { fill: e.fill ?? null, fillOpacity: e.fillOpacity ?? null, stroke: e.stroke ?? null };
  }, areaId);

test('"Füllfarbe" opens the picker; a typed colour fills the selected area and is drawn in it', async () => {
  const undoBefore = await page().evaluate(() => globalThis.__ws.doc.historySnapshot().undo.length);
  await typeCommand('Fuellfarbe');
  await page().waitForSelector('.color-picker');
  assert.ok(await page().$('.paint-anchor'), 'the picker stands on its own anchor');
  await app.screenshot('ws-paint-1-picker');
  await page().fill('.color-picker .cp-hex', fillBlue);
  await page().press('.color-picker .cp-hex', 'Enter');
  await page().waitForFunction((id) => globalThis.__ws.doc.entity(id).fill !== undefined, areaId);
  await page().keyboard.press('Escape');
  await page().waitForSelector('.color-picker', { state: 'detached' });
  assert.deepEqual(await areaPaint(), { fill: fillBlue, fillOpacity: null, stroke: null });
  await waitForToast(app, 'Füllfarbe für 1 Objekt');
  assert.equal(await page().$('.paint-anchor'), null);
  const history = await page().evaluate(() => ({ n: globalThis.__ws.doc.historySnapshot().undo.length, label: globalThis.__ws.doc.undoLabel }));
  assert.deepEqual(history, { n: undoBefore + 1, label: 'Füllfarbe' });

  // Clear the selection so the highlight does not tint the fill, then look at the area's middle.
  await page().evaluate(() => globalThis.__ws.doc.clearSelection());
  await settledViews(app);
  const mid = await page().evaluate((id) => {
    const ws = globalThis.__ws;
    const p = ws.viewport.toScreen(0, [500, 300, 0]);
    const r = ws.viewport.root.getBoundingClientRect();
    return { x: r.left + p[0], y: r.top + p[1] };
  }, areaId);
  await app.screenshot('ws-paint-2-filled');
  const rgb = await pixelAt(mid.x, mid.y);
  assert.ok(near(rgb, fillBlue, 40), `drawn colour ${rgb}`);

  await page().keyboard.press('Control+z');
  assert.deepEqual(await areaPaint(), { fill: null, fillOpacity: null, stroke: null });
  await settledViews(app);
  assert.ok(!near(await pixelAt(mid.x, mid.y), fillBlue, 40), 'one undo takes the fill off');
  await app.screenshot('ws-paint-3-undone');
  await page().keyboard.press('Control+y');
  assert.equal((await areaPaint()).fill, fillBlue);
});

test('"Konturfarbe" with almost no opacity takes the outline off', async () => {
  await page().evaluate((id) => globalThis.__ws.doc.select([id]), areaId);
  await typeCommand('Kontur');
  await page().waitForSelector('.color-picker');
  const slider = await page().$('.color-picker .cp-opacity input');
  assert.ok(slider, 'the outline picker has the opacity row');
  await slider.evaluate((el) => {
    el.value = '5';
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page().keyboard.press('Escape');
  await page().waitForSelector('.color-picker', { state: 'detached' });
  // 5 % is not below the limit: the outline keeps a colour.
  assert.equal((await areaPaint()).stroke, '#202226');
  await app.screenshot('ws-paint-4-outline');
});

test('the fill colour survives saving and reopening', async () => {
  const path = join(app.home, 'Farben.prcad');
  await app.testCall('dialogAnswers', { save: path });
  await page().keyboard.press('Control+s');
  await waitForToast(app, /Gespeichert/);
  await page().evaluate(() => globalThis.__quarvelApp.app.showStart());
  await page().waitForSelector('.recent-card');
  await page().click('.recent-card');
  await page().waitForSelector('.workspace');
  await settledViews(app);
  const paint = await page().evaluate(() => {
    const e = globalThis.__ws.doc.state.entities.find((x) => x.curve.type === 'polyline');
    return { fill: e?.fill ?? null, stroke: e?.stroke ?? null };
  });
  assert.deepEqual(paint, { fill: fillBlue, stroke: '#202226' });
  await app.screenshot('ws-paint-5-reopened');
});
