// A live view of a drawing of megabytes between two real programs on loopback: the sender's page
// hands the whole scene to its host in parts under a one-time token, and the receiver's host hands
// it to its page as the bytes of a one-time URL (one big call either way would hold the page for a
// tenth of a second). The receiver still gets the drawing record for record, and the sender's next
// stroke after it.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { addFreehandStrokes, drawLine, newDefaultProject, publishWorkspaceContext, startedWithSync } from './app-helpers.mjs';

const apps = [];
after(async () => {
  await Promise.all(apps.map((a) => a.dispose()));
});

const started = (name) => startedWithSync(apps, name);

const drawingOf = (app, where) =>
  app.page.evaluate((w) => {
    const d = w === 'sender' ? globalThis.__quarvelApp.app.doc.drawing : globalThis.__quarvelSync.stream?.scene?.drawing;
    return d ? JSON.parse(JSON.stringify({ layers: d.layers, entities: d.entities, currentLayerId: d.currentLayerId })) : null;
  }, where);

async function sameDrawing(sender, receiver, what) {
  const want = await drawingOf(sender, 'sender');
  const deadline = Date.now() + 120000;
  let got = null;
  while (Date.now() < deadline) {
    got = await drawingOf(receiver, 'receiver');
    if (got && got.entities.length === want.entities.length) {
      assert.deepEqual(got, want, what);
      return;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  assert.equal(got?.entities.length, want.entities.length, what);
}

test('a scene of megabytes crosses to the sender’s host in parts, to the receiver’s page by a one-time URL, and arrives whole', async () => {
  const [sender, receiver] = await Promise.all([started('Werkbank'), started('Zeichentisch')]);
  const port = await receiver.page.evaluate(() => globalThis.__quarvelSync.me.port);
  await publishWorkspaceContext(sender);
  await newDefaultProject(sender);
  // Free-hand strokes of 120 points, each with its own pressure run: a scene of a few megabytes.
  await sender.page.evaluate(addFreehandStrokes, 1200);
  const before = await sender.testCall('uploads');
  const handedBefore = await receiver.testCall('handedOut');
  await sender.page.evaluate(async (p) => {
    const s = globalThis.__quarvelSync;
    const info = await s.addManual('127.0.0.1', p);
    await s.startLive(s.devices.find((d) => d.id === info.id));
  }, port);
  await receiver.page.waitForSelector('.live-viewer', { timeout: 30000 });
  await sameDrawing(sender, receiver, 'the whole drawing');
  const after = await sender.testCall('uploads');
  assert.ok(after.parts - before.parts >= 2, `${after.parts - before.parts} parts: the scene did not cross in parts`);
  assert.ok(after.taken - before.taken >= 1, 'no send named an upload');
  assert.equal(after.heldBytes, 0);

  const handed = await receiver.testCall('handedOut');
  assert.ok(handed.payloads - handedBefore.payloads >= 1, 'the receiver’s host answered the scene inline, not as a URL');
  assert.equal(handed.heldBytes, 0, 'the receiver’s host still holds a payload');
  // The URL served once: read again, it no longer answers.
  const again = await receiver.page.evaluate(
    (url) =>
      new Promise((resolve) => {
        const xhr = new XMLHttpRequest();
        xhr.open('GET', url);
        xhr.responseType = 'arraybuffer';
        xhr.onload = () => resolve(xhr.status === 0 || (xhr.status >= 200 && xhr.status < 300) ? xhr.response.byteLength : -1);
        xhr.onerror = () => resolve(-1);
        xhr.send();
      }),
    handed.lastUrl,
  );
  assert.equal(again, -1, 'a one-time URL served twice');

  await drawLine(sender, [-60, -60], [60, 70]);
  await sameDrawing(sender, receiver, 'a line drawn after the big scene');
});
