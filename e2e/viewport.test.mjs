// The views' input rules in the real window, inside a workspace: click slop, window selection,
// right press as Enter, title double clicks, the thumbnail of a too small view, and pen pressure
// from synthetic pen events sent over the DevTools protocol.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { drawLine, entityCount, newDefaultProject, nextFrames, passFirstStart, slotPoint, waitForPrompt, withApp } from './app-helpers.mjs';

let app;
const selectedCount = () =>
  app.page.evaluate(() => globalThis.__viewTest.doc.selection.size);
const running = () => app.page.evaluate(() => globalThis.__viewTest.engine.activeCommand?.id ?? null);

before(async () => {
  app = await launchApp();
  await passFirstStart(app);
  // A piece attached to every workspace that hands the test its document and engine.
  await app.page.evaluate(() => {
    globalThis.__quarvelApp.addWorkspacePiece({
      name: 'test context',
      build: (ctx) => {
        globalThis.__viewTest = ctx;
        return {};
      },
    });
  });
  await newDefaultProject(app);
  await drawLine(app, [-100, 0], [100, 0]);
  assert.equal(await entityCount(app), 1);
});
after(async () => {
  await app?.dispose();
});

async function leftDrag(from, by) {
  await app.page.mouse.move(from.x, from.y);
  await app.page.mouse.down();
  for (let i = 1; i <= 4; i++) await app.page.mouse.move(from.x + (by * i) / 4, from.y);
  await app.page.mouse.up();
}

test('the details box of a line being drawn lets the click on its spot through to the view', async () => {
  const before = await entityCount(app);
  await app.page.fill('.cmd-input', 'Linie');
  await app.page.press('.cmd-input', 'Enter');
  await waitForPrompt(app, 'Startpunkt der Linie');
  const a = await slotPoint(app, 0, -120, 40);
  await app.page.mouse.move(a.x, a.y);
  await app.page.mouse.click(a.x, a.y);
  await waitForPrompt(app, 'Endpunkt der Linie');
  // 200 px right and 70 px up: the box, up and right of the segment's middle, covers the end.
  const b = await slotPoint(app, 0, 80, -30);
  await app.page.mouse.move(b.x, b.y);
  const covered = await app.page.waitForFunction(
    ([x, y]) => {
      const box = document.querySelector('.hud.live:not([hidden]) .hud-box')?.getBoundingClientRect();
      return box && box.width > 0 && box.left <= x && x <= box.right && box.top <= y && y <= box.bottom && { under: document.elementFromPoint(x, y)?.closest('.hud-box') !== null };
    },
    [b.x, b.y],
    { timeout: 30000 },
  );
  const { under } = await covered.jsonValue();
  await app.page.mouse.click(b.x, b.y);
  const drawn = await app.page
    .waitForFunction((n) => globalThis.__viewTest.doc.state.entities.length > n, before, { timeout: 10000 })
    .then(() => true, () => false);
  await app.page.keyboard.press('Escape');
  await app.page.keyboard.press('Escape');
  assert.equal(under, false, 'the box stands between the pointer and the view');
  assert.equal(drawn, true, 'the click on the spot of the box ended the line');
  await app.page.evaluate(() => {
    const doc = globalThis.__viewTest.doc;
    doc.removeEntities(doc.state.entities.slice(1).map((e) => e.id));
  });
  assert.equal(await entityCount(app), before);
});

test('a 3 px left drag is a click, a 5 px drag starts a window', async () => {
  const onLine = await slotPoint(app, 0, 0, 0);
  await leftDrag(onLine, 3);
  assert.equal(await selectedCount(), 1, 'the short drag picked the line like a click');
  await app.screenshot('viewport-1-click-selects');

  const empty = await slotPoint(app, 0, 0, 80);
  await leftDrag(empty, 3);
  assert.equal(await selectedCount(), 0, 'a click on empty space clears the selection');

  // Left of the line, dragging right past its end: a window that holds the whole line.
  const start = await slotPoint(app, 0, -130, 40);
  await app.page.mouse.move(start.x, start.y);
  await app.page.mouse.down();
  await app.page.mouse.move(start.x + 5, start.y - 2);
  assert.equal(await app.page.$eval('.sel-rect', (el) => el.style.display !== 'none'), true, '5 px starts the window');
  await app.page.mouse.move(start.x + 260, start.y - 80, { steps: 5 });
  await app.screenshot('viewport-2-window');
  await app.page.mouse.up();
  assert.equal(await selectedCount(), 1);
  await app.page.keyboard.press('Escape');
  await app.page.mouse.click(empty.x, empty.y);
});

test('a right press released within 4 px acts as Enter; a longer right drag pans instead', async () => {
  const p = await slotPoint(app, 0, 40, 60);
  await app.page.mouse.move(p.x, p.y);
  await app.page.keyboard.type('Kreis');
  await app.page.mouse.down({ button: 'right' });
  await app.page.mouse.move(p.x + 3, p.y + 1);
  await app.page.mouse.up({ button: 'right' });
  assert.equal(await running(), 'circle', 'the typed name was submitted');
  await app.page.keyboard.press('Escape');
  assert.equal(await running(), null);

  await app.page.keyboard.type('Kreis');
  await app.page.mouse.down({ button: 'right' });
  await app.page.mouse.move(p.x + 30, p.y + 20, { steps: 4 });
  await app.page.mouse.up({ button: 'right' });
  assert.equal(await running(), null, 'a drag is navigation, not Enter');
  await app.page.fill('.cmd-input', '');
  await app.page.mouse.click(10, 10);
});

test('two title clicks 250 ms apart maximise the view without the menu; one click opens the menu', async () => {
  const before = await app.page.$$eval('.vp-frame', (els) => els.map((e) => Math.round(e.getBoundingClientRect().width)));
  // Both clicks are timed inside the page: from the test process, the time each click takes to
  // arrive on a busy machine would decide whether they are 250 ms apart.
  await app.page.evaluate(
    () =>
      new Promise((resolve) => {
        const title = document.querySelector('.vp-title');
        title.click();
        setTimeout(() => {
          title.click();
          resolve();
        }, 250);
      }),
  );
  await app.page.waitForFunction(
    (w) => document.querySelector('.vp-frame').getBoundingClientRect().width > w * 1.5,
    before[0],
    { timeout: 30000 },
  ).catch(() => {});
  const afterFrames = await app.page.$$eval('.vp-frame', (els) =>
    els.filter((e) => e.getBoundingClientRect().width > 0).map((e) => Math.round(e.getBoundingClientRect().width)),
  );
  assert.equal(await app.page.$('.menu'), null, 'no view menu after the double click');
  assert.ok(afterFrames[0] > before[0] * 1.5, `${before} -> ${afterFrames}`);
  await app.screenshot('viewport-3-maximised');
  await app.page.keyboard.press('Control+m');
  await app.page.click('.vp-title >> nth=0');
  await app.page.waitForSelector('.menu', { timeout: 30000 });
  await app.screenshot('viewport-3b-view-menu');
  await app.page.keyboard.press('Escape');
});

test('the workspace gives no thumbnail while its view is 40 px high, and one at 480 x 300 otherwise', async () => {
  const full = await withApp(app, async (a) => {
    const t = await a.workspace.thumbnail();
    return t && { head: t.dataUrl.slice(0, 22), bytes: t.png.length };
  });
  assert.equal(full?.head, 'data:image/png;base64,');
  assert.ok(full.bytes > 1000);
  const small = await app.page.evaluate(async () => {
    const vp = document.querySelector('.vp');
    vp.style.flex = '0 0 40px';
    vp.style.height = '40px';
    // The views learn their new size from a resize observer, which runs before the next frame.
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const t = await globalThis.__quarvelApp.app.workspace.thumbnail();
    vp.style.flex = '';
    vp.style.height = '';
    return t;
  });
  assert.equal(small, null);
});

test('the thumbnail read back from a target of its own is the picture copied from the views\' canvas', async () => {
  const seen = await app.page.evaluate(async () => {
    const vp = globalThis.__viewTest.viewport;
    const later = await vp.captureThumbnailAsync(480, 300);
    const now = vp.captureThumbnail(480, 300);
    const pixels = (c) => c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const a = pixels(later);
    const b = pixels(now);
    const bg = [b[0], b[1], b[2]];
    let content = 0;
    let apart = 0;
    for (let i = 0; i < b.length; i += 4) {
      if (Math.max(Math.abs(b[i] - bg[0]), Math.abs(b[i + 1] - bg[1]), Math.abs(b[i + 2] - bg[2])) > 24) content++;
      if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 48) apart++;
    }
    return { sizes: [later.width, later.height, now.width, now.height], content: content / (b.length / 4), apart: apart / (b.length / 4) };
  });
  assert.deepEqual(seen.sizes, [480, 300, 480, 300]);
  // The grid and the line make the picture; turned upside down or in other colours, most of it would differ.
  assert.ok(seen.content > 0.01, JSON.stringify(seen));
  assert.ok(seen.apart < seen.content * 0.2, JSON.stringify(seen));
});

test('a preview taken right after a large step shows every item of it, also those built in idle time', async () => {
  const seen = await app.page.evaluate(async () => {
    const { doc, viewport, drawingScene } = globalThis.__viewTest;
    const plane = { kind: 'xy', offset: 0 };
    // Enough circles in one step that the step builds some and leaves the rest to idle time.
    const requests = [];
    for (let i = 0; i < 6000; i++) requests.push({ curve: { type: 'circle', center: [-90 + (i % 60) * 3, -60 + Math.floor(i / 60) * 1.2], radius: 1 + (i % 5) / 4 }, plane });
    doc.addEntities(requests, 'Kreise');
    const waited = drawingScene.buildsPending;
    const first = viewport.captureThumbnailAsync(480, 300);
    const right = await first;
    while (drawingScene.buildsPending) await new Promise((r) => setTimeout(r, 20));
    // The oracle: the same picture once nothing waits any more.
    const later = await viewport.captureThumbnailAsync(480, 300);
    doc.undo();
    const pixels = (c) => c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const a = pixels(right);
    const b = pixels(later);
    const bg = [b[0], b[1], b[2]];
    let content = 0;
    let apart = 0;
    for (let i = 0; i < b.length; i += 4) {
      if (Math.max(Math.abs(b[i] - bg[0]), Math.abs(b[i + 1] - bg[1]), Math.abs(b[i + 2] - bg[2])) > 24) content++;
      if (Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 48) apart++;
    }
    return { waited, content: content / (b.length / 4), apart: apart / (b.length / 4) };
  });
  // The step left items waiting, or the test shows nothing.
  assert.equal(seen.waited, true);
  assert.ok(seen.content > 0.02, JSON.stringify(seen));
  assert.ok(seen.apart < seen.content * 0.02, JSON.stringify(seen));
});

test('synthetic pen events with pressure draw a sketch stroke that keeps the pressure', async () => {
  await nextFrames(app);
  await app.page.mouse.click(10, 10);
  await app.page.keyboard.type('Skizze');
  await app.page.keyboard.press('Enter');
  assert.equal(await running(), 'sketch');
  const cdp = await app.page.context().newCDPSession(app.page);
  const a = await slotPoint(app, 0, -80, -60);
  const send = (type, x, y, force, buttons) =>
    cdp.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons, clickCount: 1, pointerType: 'pen', force });
  await send('mouseMoved', a.x, a.y, 0, 0);
  await send('mousePressed', a.x, a.y, 0.2, 1);
  for (let i = 1; i <= 20; i++) await send('mouseMoved', a.x + i * 6, a.y + i * 2, 0.2 + i * 0.03, 1);
  await send('mouseReleased', a.x + 120, a.y + 40, 0, 0);
  await app.page.waitForFunction(() => globalThis.__viewTest.doc.state.entities.some((e) => e.sketch), null, { timeout: 5000 });
  const pressure = await app.page.evaluate(() => globalThis.__viewTest.doc.state.entities.find((e) => e.sketch).sketch.pressure);
  assert.ok(pressure.length > 3, String(pressure));
  assert.ok(Math.max(...pressure) > Math.min(...pressure), `pressure varies: ${pressure}`);
  assert.ok(pressure.every((p) => p > 0 && p <= 1), String(pressure));
  await app.screenshot('viewport-4-pen-stroke');
  await cdp.detach();
});
