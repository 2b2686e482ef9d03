// A live view between two real programs on loopback follows the sender's drawing by its changes:
// after the first whole drawing, lines drawn, undone and a layer added arrive as changes, and the
// receiver holds the sender's drawing record for record.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { drawLine, newDefaultProject, publishWorkspaceContext, startedWithSync } from './app-helpers.mjs';

const apps = [];
after(async () => {
  await Promise.all(apps.map((a) => a.dispose()));
});

const started = (name) => startedWithSync(apps, name);

/** The sender's drawing as its project holds it, and the receiver's, both as plain JSON. */
const senderDrawing = (app) =>
  app.page.evaluate(() => {
    const d = globalThis.__quarvelApp.app.doc.drawing;
    return JSON.parse(JSON.stringify({ layers: d.layers, entities: d.entities, currentLayerId: d.currentLayerId }));
  });
const receiverDrawing = (app) =>
  app.page.evaluate(() => {
    const d = globalThis.__quarvelSync.stream?.scene?.drawing;
    return d ? JSON.parse(JSON.stringify({ layers: d.layers, entities: d.entities, currentLayerId: d.currentLayerId })) : null;
  });

async function sameDrawing(sender, receiver, what) {
  const want = await senderDrawing(sender);
  const deadline = Date.now() + 20000;
  let got = null;
  while (Date.now() < deadline) {
    got = await receiverDrawing(receiver);
    try {
      assert.deepEqual(got, want);
      return;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  assert.deepEqual(got, want, what);
}

test('after the whole drawing, the sender’s edits reach the receiver as changes and end in its drawing', async () => {
  const [sender, receiver] = await Promise.all([started('Werkbank'), started('Zeichentisch')]);
  // Every live frame the receiver's page is told of, by type.
  await receiver.page.evaluate(() => {
    const s = globalThis.__quarvelSync;
    const incoming = s.incoming.bind(s);
    globalThis.__liveFrames = [];
    s.incoming = (event) => {
      const t = event.header?.t;
      if (t !== 'live-view') globalThis.__liveFrames.push(t);
      return incoming(event);
    };
  });
  const port = await receiver.page.evaluate(() => globalThis.__quarvelSync.me.port);
  await publishWorkspaceContext(sender);
  await newDefaultProject(sender);
  await drawLine(sender);
  await sender.page.evaluate(async (p) => {
    const s = globalThis.__quarvelSync;
    const info = await s.addManual('127.0.0.1', p);
    await s.startLive(s.devices.find((d) => d.id === info.id));
  }, port);
  await receiver.page.waitForSelector('.live-viewer', { timeout: 20000 });
  await receiver.page.waitForFunction(() => document.querySelector('.live-hint')?.hidden === true, null, { timeout: 20000 });
  await sameDrawing(sender, receiver, 'the whole drawing');

  await drawLine(sender, [-60, -60], [60, 70]);
  await sameDrawing(sender, receiver, 'a line drawn');
  await drawLine(sender, [0, 0], [100, 10]);
  await sameDrawing(sender, receiver, 'another line');
  await sender.page.keyboard.press('Control+z');
  await sameDrawing(sender, receiver, 'a line undone');
  await sender.page.evaluate(() => globalThis.__ws.doc.addLayer('Bemaßung'));
  await sameDrawing(sender, receiver, 'a layer added');

  const frames = await receiver.page.evaluate(() => globalThis.__liveFrames);
  assert.equal(frames[0], 'live-scene');
  assert.ok(frames.length >= 5, frames.join(' '));
  assert.deepEqual(
    frames.slice(1).filter((t) => t !== 'live-change'),
    [],
    `after the first whole drawing only changes: ${frames.join(' ')}`,
  );
  await receiver.screenshot('devicesync-live-change');
});
