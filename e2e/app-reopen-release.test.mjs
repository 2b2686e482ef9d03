// Opening a project again, and going back to the start screen, lets the closed workspace go in the
// real window: after forced collections the page's heap holds the open project's drawing document
// and no other, and none on the start screen. The count comes from the heap itself (the instances
// of the document class), so whatever keeps a closed workspace — a listener on something that lives
// on, a timer, an element the web engine holds — shows up here.
// The views' canvas and its WebGL context are handed from workspace to workspace: no open makes a
// context or loses one, and each opened project shows on screen what the first views drew of it.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { artefactsDir, launchApp } from './harness.mjs';
import { drawLine, newProjectWithContext, settledViews } from './app-helpers.mjs';

let app;
let cdp;

before(async () => {
  app = await launchApp();
  await newProjectWithContext(app);
  cdp = await app.page.context().newCDPSession(app.page);
});
after(async () => {
  await app?.dispose();
});

/** Live drawing documents after forced collections (the test handle's own reference dropped first). */
async function liveDocuments() {
  await app.page.evaluate(() => {
    globalThis.__ws = undefined;
  });
  for (let i = 0; i < 3; i++) await cdp.send('HeapProfiler.collectGarbage');
  const proto = await cdp.send('Runtime.evaluate', { expression: 'globalThis.__docClass' });
  const found = await cdp.send('Runtime.queryObjects', { prototypeObjectId: proto.result.objectId });
  const count = await cdp.send('Runtime.callFunctionOn', {
    objectId: found.objects.objectId,
    functionDeclaration: 'function () { return this.length; }',
    returnByValue: true,
  });
  await cdp.send('Runtime.releaseObject', { objectId: found.objects.objectId });
  return count.result.value;
}

/** The views as the screen shows them, fitted to what they hold, kept in the page under `name`. */
async function keepViewsPicture(name) {
  await app.page.evaluate(() => globalThis.__ws.viewport.zoomExtents());
  // Away from the views: no hover highlight, no snap marker.
  await app.page.mouse.move(2, 2);
  await settledViews(app);
  // What the canvas shows, without the views' titles and frames (the active one may differ) and toasts.
  const box = await app.page.evaluate(() => {
    const hide = document.createElement('style');
    hide.id = 'canvas-only';
    hide.textContent = '.vp-overlay, .toasts { visibility: hidden !important; }';
    document.head.append(hide);
    const r = document.querySelector('.vp-canvas').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  await app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const shot = await app.page.screenshot({ clip: box });
  await app.page.evaluate(() => document.getElementById('canvas-only').remove());
  mkdirSync(artefactsDir, { recursive: true });
  writeFileSync(join(artefactsDir, `app-reopen-${name.replaceAll(' ', '-')}.png`), shot);
  const png = shot.toString('base64');
  await app.page.evaluate(
    async ([key, b64]) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      (globalThis.__pictures ??= {})[key] = g.getImageData(0, 0, c.width, c.height);
    },
    [name, png],
  );
}

/** Pixels of picture `name` that differ clearly (by more than 40 in a channel) from the first views' picture. */
const comparedWithFirst = (name) =>
  app.page.evaluate((key) => {
    const { first, [key]: other } = globalThis.__pictures;
    if (first.width !== other.width || first.height !== other.height) return { size: `${other.width}x${other.height}` };
    const [a, b] = [first.data, other.data];
    let differing = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (Math.abs(a[i] - b[i]) > 40 || Math.abs(a[i + 1] - b[i + 1]) > 40 || Math.abs(a[i + 2] - b[i + 2]) > 40) differing++;
    }
    return { differing };
  }, name);

/** The WebGL contexts the page has from now on other than the first views'. */
const watchContexts = () =>
  app.page.evaluate(() => {
    const made = [];
    globalThis.__contextsMade = made;
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      const ctx = original.call(this, kind, ...rest);
      if (ctx && /webgl/.test(kind) && ctx !== globalThis.__firstContext && !made.includes(ctx)) made.push(ctx);
      return ctx;
    };
  });

test('Ctrl+O of the same project three times and from the start screen holds one document, drawn as the first views drew it on their canvas and context; the start screen holds none', async () => {
  await drawLine(app);
  await app.page.evaluate(() => {
    globalThis.__docClass = Object.getPrototypeOf(globalThis.__ws.doc);
    globalThis.__firstCanvas = document.querySelector('.vp-canvas');
    globalThis.__firstContext = globalThis.__firstCanvas.getContext('webgl2');
  });
  await keepViewsPicture('first');
  await watchContexts();
  const file = join(app.home, 'Zweimal.prcad');
  await app.testCall('dialogAnswers', { save: file, open: file });
  await app.page.keyboard.press('Control+s');
  await app.page.waitForFunction(() => !document.title.startsWith('●'));
  const counts = [];
  const views = [];
  const open = async (label) => {
    await app.page.evaluate(() => {
      globalThis.__previous = new WeakRef(globalThis.__quarvelApp.app.workspace ?? {});
    });
    await app.page.keyboard.press('Control+o');
    await app.page.waitForFunction(() => {
      const ws = globalThis.__quarvelApp.app.workspace;
      return ws !== null && ws !== globalThis.__previous.deref() && globalThis.__ws !== undefined;
    });
    await settledViews(app);
    await keepViewsPicture(label);
    const canvas = await app.page.evaluate(() => {
      const shown = document.querySelector('.vp-canvas');
      const first = globalThis.__firstContext;
      return { same: shown === globalThis.__firstCanvas && shown.getContext('webgl2') === first, lost: first.isContextLost() };
    });
    views.push({ label, ...canvas, ...(await comparedWithFirst(label)) });
    counts.push(await liveDocuments());
  };
  for (let i = 1; i <= 3; i++) await open(`open ${i}`);
  await app.page.evaluate(() => globalThis.__quarvelApp.app.showStart());
  await settledViews(app);
  counts.push(await liveDocuments());
  // Kept out of the page with a drawing buffer of one pixel: nothing of the closed views' picture.
  const kept = await app.page.evaluate(() => {
    const c = globalThis.__firstCanvas;
    return { inPage: c.isConnected, pixels: c.width * c.height };
  });
  await open('opened from the start screen');
  assert.deepEqual(counts, [1, 1, 1, 0, 1]);
  assert.equal(await app.page.evaluate(() => globalThis.__contextsMade.length), 0, 'WebGL contexts made by the opens');
  for (const v of views) {
    assert.deepEqual({ label: v.label, same: v.same, lost: v.lost }, { label: v.label, same: true, lost: false }, 'the first views’ canvas and context');
    assert.ok(v.differing !== undefined && v.differing <= 20, `${v.label}: ${JSON.stringify(v)} against the first views' picture`);
  }
  assert.deepEqual(kept, { inPage: false, pixels: 1 });
});
