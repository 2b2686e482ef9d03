// The stylesheet against the UI pieces it styles, in a plain browser (Debian's chromium, headless)
// loading the page modules from Vite's dev server on the loopback address: the colour picker, the
// palette fan, the CAM panel and the tool library, each mounted alone by a gallery page. Pictures
// of every scene in both themes are kept in .artefacts/style-gallery/.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { artefactsDir } from './harness.mjs';
import { chromiumPath, launchChromium, servePageModules } from './page-server.mjs';
const shotsDir = join(artefactsDir, 'style-gallery');

let server;
let browser;
let base;

async function open(scene, { theme = 'dark', tab = '', width = 1280, height = 800 } = {}) {
  const page = await browser.newPage({ viewport: { width, height } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${base}/e2e/fixtures/style-gallery.html?scene=${scene}&theme=${theme}&tab=${tab}`);
  await page.waitForSelector('[data-gallery-ready]', { timeout: 20000 });
  assert.deepEqual(errors, []);
  return page;
}

async function keep(page, name) {
  mkdirSync(shotsDir, { recursive: true });
  await page.screenshot({ path: join(shotsDir, `${name}.png`) });
}

before(async () => {
  if (!chromiumPath) return;
  server = await servePageModules();
  base = server.origin;
  // The live viewer's view draws with WebGL.
  browser = await launchChromium({ webgl: true });
  // A first load lets Vite discover and bundle the page's dependencies; the reload it may order
  // then happens here and not in the middle of a check.
  const warm = await browser.newPage();
  await warm.goto(`${base}/e2e/fixtures/style-gallery.html?scene=none`);
  await warm.waitForSelector('[data-gallery-ready]', { timeout: 60000 });
  await warm.waitForTimeout(1000);
  await warm.close();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

describe('stylesheet gallery', { skip: !chromiumPath && 'no chromium' }, () => {
  test('the colour picker widens for the fan and keeps its fan, head and lists inside itself', async () => {
    for (const theme of ['dark', 'light']) {
      const fan = await open('picker', { theme, tab: 'fan' });
      const wide = await fan.evaluate(() => {
        const box = (s) => document.querySelector(s).getBoundingClientRect();
        const root = box('.color-picker');
        const inside = ['.cp-fan', '.cp-head', '.cp-lists'].every((s) => {
          const r = box(s);
          return r.left >= root.left && r.right <= root.right + 0.5 && r.bottom <= root.bottom + 0.5;
        });
        return { width: root.width, fan: box('.cp-fan').width, inside, preview: box('.cp-preview').width };
      });
      await keep(fan, `picker-fan-${theme}`);
      await fan.close();
      const rgb = await open('picker', { theme, tab: 'rgb' });
      const narrow = await rgb.evaluate(() => document.querySelector('.color-picker').getBoundingClientRect().width);
      await keep(rgb, `picker-rgb-${theme}`);
      await rgb.close();
      assert.equal(wide.width, 380);
      assert.equal(narrow, 320);
      assert.ok(wide.fan > 300, `fan ${wide.fan}`);
      assert.ok(wide.inside);
      assert.equal(wide.preview, 38);
    }
  });

  test('a press in the palette fan’s box reaches what lies below, a press on a cell takes the cell', async () => {
    const page = await open('pfan');
    const hits = await page.evaluate(() => {
      const svg = document.querySelector('.pfan');
      const r = svg.getBoundingClientRect();
      const cell = document.querySelector('.pfan-cell').getBoundingClientRect();
      const at = (x, y) => document.elementFromPoint(x, y)?.getAttribute('class') ?? '';
      return { centre: at(r.left + r.width / 2, r.top + r.height / 2), corner: at(r.left + 4, r.top + 4), cell: at(cell.left + cell.width / 2, cell.top + cell.height / 2) };
    });
    await keep(page, 'palette-fan');
    await page.close();
    assert.equal(hits.centre, 'gallery-stage');
    assert.equal(hits.corner, 'gallery-stage');
    assert.match(hits.cell, /pfan-cell/);
  });

  test('a CAM row gives its name the panel’s width; the buttons sit below it', async () => {
    for (const theme of ['dark', 'light']) {
      const page = await open('cam', { theme });
      const row = await page.evaluate(() => {
        const op = document.querySelector('.cam-op');
        const main = op.querySelector('.cam-op-main').getBoundingClientRect();
        const buttons = [...op.querySelectorAll(':scope > .icon-btn')].map((b) => b.getBoundingClientRect());
        return { main: main.width, mainBottom: main.bottom, buttonTop: Math.min(...buttons.map((b) => b.top)), lines: op.querySelector('.cam-op-main b').getClientRects().length };
      });
      await keep(page, `cam-panel-${theme}`);
      await page.click('.cam-op-main');
      await page.waitForSelector('.cam-editor');
      const editor = await page.evaluate(() => {
        const f = document.querySelector('.cam-editor-fields').getBoundingClientRect();
        const s = document.querySelector('.cam-editor-side').getBoundingClientRect();
        return { side: s.left >= f.right };
      });
      await keep(page, `cam-editor-${theme}`);
      await page.close();
      assert.ok(row.main > 200, `main ${row.main}`);
      assert.equal(row.lines, 1);
      assert.ok(row.buttonTop >= row.mainBottom - 1);
      assert.ok(editor.side);
    }
  });

  test('the live viewer’s view fills its stage below the bar', async () => {
    const page = await open('live');
    const [stage, view] = await page.evaluate(() =>
      ['.live-stage', '.live-stage > .vp'].map((s) => {
        const r = document.querySelector(s).getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];
      }),
    );
    await keep(page, 'live-viewer');
    await page.close();
    assert.deepEqual(view, stage);
    assert.ok(stage[3] > 600, `stage ${stage}`);
  });

  test('the tool library shows list, editor and drawing side by side, and one column in a narrow window', async () => {
    const columns = async (width) => {
      const page = await open('tools', { width });
      const r = await page.evaluate(() => {
        const box = (s) => document.querySelector(s).getBoundingClientRect();
        const [list, editor, drawing] = ['.tool-side', '.tool-editor', '.tool-drawing-box'].map(box);
        return { sideBySide: list.right <= editor.left && editor.right <= drawing.left, stacked: list.bottom <= editor.top && editor.bottom <= drawing.top };
      });
      await keep(page, `tool-library-${width}`);
      await page.close();
      return r;
    };
    assert.deepEqual(await columns(1280), { sideBySide: true, stacked: false });
    assert.deepEqual(await columns(860), { sideBySide: false, stacked: true });
  });
});
