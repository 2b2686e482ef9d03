// Drawing a rectangle and extruding it in the real window: the solid appears in the views, undo
// takes it away in one step, and the saved project still holds it when it is opened again.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { unzipSync } from 'fflate';
import { launchApp } from './harness.mjs';
import { newDefaultProject, passFirstStart, settledViews, waitForPrompt, waitForToast, withApp } from './app-helpers.mjs';

let app;
let savePath;

before(async () => {
  app = await launchApp();
  await passFirstStart(app);
  savePath = join(app.home, 'Klotz.prcad');
});
after(async () => {
  await app?.dispose();
});

/** Types a line into the command line the way a person does: the characters, then Enter. */
async function typeLine(text) {
  await app.page.keyboard.type(text);
  await app.page.keyboard.press('Enter');
  // The command line empties its input once it has taken the line.
  await app.page.waitForFunction(() => document.querySelector('.cmd-input').value === '', null, { timeout: 30000 });
}

const drawing = () =>
  withApp(app, (a) => ({
    entities: a.doc.drawing.entities.map((e) => e.curve.type),
    bodies: a.doc.drawing.bodies.map((b) => ({ name: b.name, kind: b.kind, brep: typeof b.brep === 'string' && b.brep.length > 0 })),
  }));

const bodyCount = (n, timeout = 60000) =>
  app.page.waitForFunction((count) => globalThis.__quarvelApp.app.doc.drawing.bodies.length === count, n, { timeout });

/** A PNG of one view slot (0 top, 1 perspective, 2 front, 3 right), for comparing what it shows. */
async function viewImage(slot) {
  const box = await app.page.evaluate((s) => {
    const r = document.querySelectorAll('.vp-frame')[s].getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  }, slot);
  return (await app.page.screenshot({ clip: box })).toString('base64');
}

/** How many pixels of two images of the same size differ clearly (by more than 40 in a channel). */
function differingPixels(a, b) {
  return app.page.evaluate(async ([pa, pb]) => {
    const pixels = async (b64) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, c.width, c.height).data;
    };
    const [x, y] = [await pixels(pa), await pixels(pb)];
    let n = 0;
    for (let i = 0; i < x.length; i += 4) {
      if (Math.abs(x[i] - y[i]) > 40 || Math.abs(x[i + 1] - y[i + 1]) > 40 || Math.abs(x[i + 2] - y[i + 2]) > 40) n++;
    }
    return n;
  }, [a, b]);
}


// The views where the extrusion shows: the perspective draws the shaded solid, the front view its
// side where there was only the rectangle's edge on end.
const solidViews = [1, 2];
let before3d;
let with3d;

test('"Extrudieren" with 20 turns a drawn rectangle into a solid that the views draw', async () => {
  await newDefaultProject(app);
  await app.page.mouse.move(400, 300);
  await typeLine('Rechteck');
  await typeLine('0;0');
  await typeLine('400;300');
  await app.page.waitForFunction(() => globalThis.__quarvelApp.app.doc.drawing.entities.length === 1, null, { timeout: 30000 });
  assert.deepEqual(await drawing(), { entities: ['polyline'], bodies: [] });
  await settledViews(app);
  before3d = await Promise.all(solidViews.map(viewImage));

  await typeLine('Extrudieren');
  // Nothing is selected: the command asks for the curves, and a frame dragged over the top view picks them.
  await waitForPrompt(app, 'Kurven zum Extrudieren wählen');
  assert.equal(await app.page.textContent('.cmd-prompt'), 'Kurven zum Extrudieren wählen');
  const top = await app.page.evaluate(() => {
    const r = document.querySelector('.vp-frame').getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  });
  await app.page.mouse.move(top.left + 12, top.top + 40);
  await app.page.mouse.down();
  await app.page.mouse.move((top.left + top.right) / 2, (top.top + top.bottom) / 2, { steps: 5 });
  await app.page.mouse.move(top.right - 12, top.bottom - 12, { steps: 5 });
  await app.page.mouse.up();
  // The page takes the release before the key, in the order they were sent.
  await app.page.keyboard.press('Enter');
  await waitForPrompt(app, 'Höhe');
  assert.match(await app.page.textContent('.cmd-prompt'), /^Höhe \(negativ = Gegenrichtung\) <20 mm>$/);
  await typeLine('20');
  await bodyCount(1);
  assert.deepEqual((await drawing()).bodies, [{ name: 'Extrusion', kind: 'solid', brep: true }]);
  await waitForToast(app, 'Volumenkörper erstellt.');
  await settledViews(app);
  with3d = await Promise.all(solidViews.map(viewImage));
  await app.screenshot('solids-extrude-1-solid');
  for (let i = 0; i < solidViews.length; i++) {
    const changed = await differingPixels(before3d[i], with3d[i]);
    assert.ok(changed > 500, `view ${solidViews[i]}: only ${changed} pixels show the solid`);
  }
});

test('one undo removes the solid from the document and the views; redo brings it back', async () => {
  await app.page.keyboard.press('Control+z');
  await bodyCount(0);
  assert.deepEqual((await drawing()).entities, ['polyline']);
  await settledViews(app);
  const undone = await Promise.all(solidViews.map(viewImage));
  await app.screenshot('solids-extrude-2-undone');
  for (let i = 0; i < solidViews.length; i++) {
    const left = await differingPixels(undone[i], with3d[i]);
    assert.ok(left > 500, `view ${solidViews[i]}: the solid is still drawn`);
  }
  await app.page.keyboard.press('Control+y');
  await bodyCount(1);
});

test('the saved project holds the solid; reopened, it is drawn again and its creation can be undone', async () => {
  await app.testCall('dialogAnswers', { save: savePath });
  await app.page.keyboard.press('Control+s');
  await app.page.waitForFunction(() => document.title === 'Klotz – Quarvel', null, { timeout: 20000 });
  const zip = unzipSync(new Uint8Array(readFileSync(savePath)));
  const breps = Object.entries(zip).filter(([, bytes]) => new TextDecoder().decode(bytes.subarray(0, 200)).includes('CASCADE Topology'));
  assert.equal(breps.length, 1, Object.keys(zip).join(', '));

  await app.testCall('requestClose').catch(() => {});
  await app.waitForExit(15000);
  app = await app.restart();
  await passFirstStart(app);
  await app.page.waitForSelector('.recent-card');
  await app.page.click('.recent-card');
  await app.page.waitForSelector('.workspace');
  await bodyCount(1);
  assert.deepEqual((await drawing()).bodies, [{ name: 'Extrusion', kind: 'solid', brep: true }]);

  // The body is loaded from its BREP text by the kernel once it is running; poll until it shows.
  await app.page.keyboard.press('Control+z');
  await bodyCount(0);
  await settledViews(app);
  const without = await Promise.all(solidViews.map(viewImage));
  await app.page.keyboard.press('Control+y');
  await bodyCount(1);
  // The reopened project is fitted to its whole work area, so the 20 mm solid is small in the
  // wireframe front view: there it adds little more than its top edge line, about 170 px long at
  // 1440 × 900 once the status bar takes two rows; its bottom edge lies on the axis line.
  const enough = [500, 120];
  let changed = [0, 0];
  for (let attempt = 0; attempt < 60 && changed.some((n, i) => n <= enough[i]); attempt++) {
    await settledViews(app);
    const now = await Promise.all(solidViews.map(viewImage));
    changed = await Promise.all(now.map((img, i) => differingPixels(without[i], img)));
  }
  assert.ok(changed.every((n, i) => n > enough[i]), `the reopened solid is not drawn: ${changed.join(', ')} pixels`);
  await app.screenshot('solids-extrude-3-reopened');
});
