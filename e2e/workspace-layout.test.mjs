// The workspace as a person meets it, in the real window at 1280 × 720, 1440 × 900 and
// 1920 × 1080: every toolbar tab and caption reads whole, the status bar shows the coordinates
// and the hint whole, the CAM panel with four operations keeps its total and buttons in view, the
// object-info box of a selected body covers neither the simulation bar's buttons nor the body,
// and the tool dialog shows its values whole and keeps its list in view while cutting values are
// edited. Screenshots per size: .artefacts/workspace-layout-<w>x<h>-*.png.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { newProjectWithContext, settledViews, sleep } from './app-helpers.mjs';
import { boxesOf, layoutFaults, overlap } from './layout-checks.mjs';

export const desktopSizes = [
  [1280, 720],
  [1440, 900],
  [1920, 1080],
];

let app;
const page = () => app.page;
const ws = (fn, arg) => page().evaluate(([source, value]) => new Function(`return (${source})`)()(globalThis.__ws, value), [fn.toString(), arg]);

/** Runs a command on the current selection and answers its requests with the given lines. */
async function runWith(id, lines = []) {
  await ws((ctx, id) => void ctx.engine.run(id), id);
  for (const line of lines) {
    await sleep(150);
    await ws((ctx, text) => ctx.engine.submit(text), line);
  }
  await page().waitForFunction(() => !globalThis.__ws.engine.isRunning, null, { timeout: 30000 });
}

/** Adds an operation of the kind for the selected curve, accepting the editor as it opens. */
async function addOperation(id) {
  await ws((ctx, id) => void ctx.engine.run(id), id);
  await page().click('.overlay button:has-text("Übernehmen")');
  await page().waitForSelector('.overlay', { state: 'detached' });
  await page().waitForFunction(() => !globalThis.__ws.engine.isRunning, null, { timeout: 30000 });
}

/** Two tools in the library: an end mill (MDF stepdown 2,3 mm) and an engraver. */
export async function seedTools(p) {
  await p.evaluate(() => {
    const cut = (material, stepdown) => ({ material, rpm: 18000, feed: 1200, plungeFeed: 400, stepdown });
    const tools = [
      { id: 't1', number: 1, name: 'Schaftfräser 6 mm', type: 'endmill', diameter: 6, shankDiameter: 6, fluteLength: 22, overallLength: 60, flutes: 2, cutting: [cut('mdf', 2.3), cut('softwood', 3)] },
      { id: 't2', number: 2, name: 'Gravierstichel 60°', type: 'engraver', diameter: 3.175, shankDiameter: 3.175, fluteLength: 10, overallLength: 40, flutes: 1, tipAngle: 60, tipSize: 0.1, cutting: [cut('mdf', 0.5)] },
    ];
    localStorage.setItem('pramo.cad.tools', JSON.stringify(tools));
  });
}

before(async () => {
  app = await launchApp();
  await seedTools(app.page);
  await newProjectWithContext(app);
  // Four plates with a hole each, one of them a solid: enough for four operations and a body.
  await ws((ctx) => {
    const rect = (x, y, w, h) => ({
      curve: { type: 'polyline', points: [[x, y], [x + w, y], [x + w, y + h], [x, y + h]], closed: true },
      plane: { kind: 'xy', offset: 0 },
    });
    ctx.doc.addEntities([rect(10, 10, 60, 40), rect(90, 10, 60, 40), rect(10, 70, 60, 40), rect(90, 70, 60, 40)], 'Rechteck');
  });
  const ids = await ws((ctx) => ctx.doc.state.entities.map((e) => e.id));
  for (const [i, id] of ['camOutside', 'camInside', 'camPocket', 'camEngrave'].entries()) {
    await ws((ctx, one) => ctx.doc.select([one]), ids[i]);
    await addOperation(id);
  }
  await ws((ctx, one) => ctx.doc.select([one]), ids[3]);
  await runWith('extrude', ['20']);
  await page().waitForFunction(() => globalThis.__ws.doc.state.bodies.length === 1, null, { timeout: 30000 });
});
after(async () => {
  await app?.dispose();
});

for (const [width, height] of desktopSizes) {
  describe(`at ${width} × ${height}`, () => {
    const shot = (name) => app.screenshot(`workspace-layout-${width}x${height}-${name}`);

    before(async () => {
      await page().keyboard.press('Escape');
      await ws((ctx) => ctx.doc.clearSelection());
      await app.testCall('resize', { width, height });
      await page().waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
      await settledViews(app);
    });

    test('every toolbar tab and caption reads whole', async () => {
      const faults = [];
      for (const tab of await page().$$eval('.tools-tab', (els) => els.map((e) => e.dataset.tab))) {
        await page().click(`.tools-tab[data-tab="${tab}"]`);
        faults.push(...(await layoutFaults(page(), '.tools-tab, .tools-list .tool, .tools-list .tool-label', { inWindow: false, scroll: true })));
        if (tab === 'solidEdit') await shot('toolbar');
      }
      assert.deepEqual(faults, []);
    });

    test('the header and the status bar show the name, the coordinates and the hint whole', async () => {
      const top = await boxesOf(page(), '.vp-frame');
      await page().mouse.move(top[0].left + 120, top[0].top + 120);
      await sleep(200);
      await page().waitForSelector('.coords .coord');
      const faults = await layoutFaults(page(), '.ws-title, .ws-title-name, .ws-path, .statusbar, .coords, .coords *, .snapbar button, .grid-field select');
      await shot('status');
      await page().mouse.move(2, height / 2);
      await page().waitForSelector('.coords > .muted');
      faults.push(...(await layoutFaults(page(), '.coords, .coords > .muted')));
      assert.deepEqual(faults, []);
    });

    test('the CAM panel keeps the total and its buttons in view with four operations', async () => {
      await page().click('.side-tabs button:has-text("Fräsen"), [role="tab"]:has-text("Fräsen") >> nth=-1');
      await page().waitForSelector('.cam-total');
      await page().waitForFunction(() => !document.querySelector('.cam-total')?.textContent.includes('rechnet'), null, { timeout: 60000 });
      assert.equal(await page().$$eval('.cam-op', (els) => els.length), 4);
      const faults = await layoutFaults(page(), '.cam-total, .cam-actions button');
      // Every row stays reachable: scrolled into view, its buttons take a press.
      faults.push(...(await layoutFaults(page(), '.cam-op button', { scroll: true })));
      await shot('cam');
      assert.deepEqual(faults, []);
    });

    test('the object-info box of a selected body covers neither the simulation bar nor the body', async () => {
      await page().click('.cam-actions button:has-text("Simulation")');
      await page().waitForSelector('.sim-bar');
      await ws((ctx) => ctx.doc.select([ctx.doc.state.bodies[0].id]));
      await page().waitForSelector('.objinfo:not([hidden])');
      await settledViews(app);
      // Every control over the views takes its own press: the bar's, the box's, the view titles
      // and the round buttons at the corners.
      const faults = await layoutFaults(page(), '.vp button, .vp select, .vp input');
      const info = (await boxesOf(page(), '.objinfo'))[0];
      const views = await boxesOf(page(), '.vp-frame');
      // The body's box on screen in every view, as the page projects it.
      const body = await ws((ctx) => {
        const vp = ctx.viewport;
        const root = vp.root.getBoundingClientRect();
        const b = ctx.doc.state.bodies[0];
        const out = [];
        for (let slot = 0; slot < 4; slot++) {
          const r = vp.viewRect(slot);
          if (!r) continue;
          const corners = [];
          for (const x of [10, 70]) for (const y of [70, 110]) for (const z of [0, 20]) corners.push(vp.projector(slot)([x, y, z]));
          const pts = corners.filter(Boolean);
          if (pts.length === 0 || !b) continue;
          const xs = pts.map((p) => p[0]);
          const ys = pts.map((p) => p[1]);
          out.push({
            left: root.left + r.x + Math.max(0, Math.min(...xs)),
            right: root.left + r.x + Math.min(r.width, Math.max(...xs)),
            top: root.top + r.y + Math.max(0, Math.min(...ys)),
            bottom: root.top + r.y + Math.min(r.height, Math.max(...ys)),
          });
        }
        return out;
      });
      assert.ok(views.length > 0 && body.length > 0);
      for (const b of body) if (b.right > b.left && b.bottom > b.top && overlap(info, b)) faults.push('Objekt-Info über dem Körper');
      await shot('objinfo');
      await page().click('.sim-bar button:has-text("Simulation beenden"), .sim-bar [aria-label="Simulation beenden"]');
      await ws((ctx) => ctx.doc.clearSelection());
      assert.deepEqual(faults, []);
    });

    test('the tool dialog shows its values whole and keeps its list in view while cutting values are edited', async () => {
      await page().click('.cam-stock button:has-text("Werkzeuge")');
      await page().waitForSelector('.tool-lib .tool-editor input');
      const faults = await layoutFaults(page(), '.overlay .modal input, .overlay .modal select, .overlay .modal button, .overlay .modal label', {
        scroll: true,
      });
      // Edit the last cutting value: the list and "Neues Werkzeug" stay where they were.
      const before = await boxesOf(page(), '.tool-side');
      const fields = await page().$$('.cut-row input');
      await fields[fields.length - 1].focus();
      await fields[fields.length - 1].scrollIntoViewIfNeeded();
      await sleep(200);
      const after = await boxesOf(page(), '.tool-side');
      if (Math.abs(after[0].top - before[0].top) > 1) faults.push(`Werkzeugliste verschoben um ${Math.round(after[0].top - before[0].top)} px`);
      const list = await layoutFaults(page(), '.tool-side .tool-new button, .tool-list [role="option"]');
      faults.push(...list);
      await shot('tools');
      await page().keyboard.press('Escape');
      await page().waitForSelector('.overlay', { state: 'detached' });
      assert.deepEqual(faults, []);
    });
  });
}
