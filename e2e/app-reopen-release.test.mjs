// Opening a project again, and going back to the start screen, lets the closed workspace go in the
// real window: after forced collections the page's heap holds the open project's drawing document
// and no other, and none on the start screen. The count comes from the heap itself (the instances
// of the document class), so whatever keeps a closed workspace — a listener on something that lives
// on, a timer, an element the web engine holds — shows up here.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchApp } from './harness.mjs';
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

test('Ctrl+O of the same project three times holds one document; the start screen holds none', async () => {
  await drawLine(app);
  await app.page.evaluate(() => {
    globalThis.__docClass = Object.getPrototypeOf(globalThis.__ws.doc);
  });
  const file = join(app.home, 'Zweimal.prcad');
  await app.testCall('dialogAnswers', { save: file, open: file });
  await app.page.keyboard.press('Control+s');
  await app.page.waitForFunction(() => !document.title.startsWith('●'));
  const counts = [];
  for (let i = 0; i < 3; i++) {
    await app.page.evaluate(() => {
      globalThis.__previous = new WeakRef(globalThis.__quarvelApp.app.workspace);
    });
    await app.page.keyboard.press('Control+o');
    await app.page.waitForFunction(() => {
      const ws = globalThis.__quarvelApp.app.workspace;
      return ws !== null && ws !== globalThis.__previous.deref();
    });
    await settledViews(app);
    counts.push(await liveDocuments());
  }
  await app.page.evaluate(() => globalThis.__quarvelApp.app.showStart());
  await settledViews(app);
  counts.push(await liveDocuments());
  assert.deepEqual(counts, [1, 1, 1, 0]);
});
