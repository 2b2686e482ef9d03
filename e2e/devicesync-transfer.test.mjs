// Device sync between two real programs on this machine: both switch sync on from the start
// screen's Sync menu, one adds the other by its loopback address, hands a drawing over through the
// workspace's Sync menu (the other asks and opens it), then sends live: the other opens the live
// view at once, follows new strokes and shows the end. Only loopback addresses are used: nothing
// here searches the network, since a search also scans the own /24 outside this machine.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { strToU8, zipSync } from 'fflate';
import { launchApp, syncPortsOfThisFile } from './harness.mjs';
import { drawLine, entityCount, newDefaultProject, passFirstStart, toastsSeen, waitForToast, withApp } from './app-helpers.mjs';

let sender;
let receiver;

const syncOf = (app, fn, arg) =>
  app.page.evaluate(([source, value]) => new Function(`return (${source})`)()(globalThis.__quarvelSync, value), [fn.toString(), arg]);

const forger = join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'forge-sync-frame.mjs');

/** A third process on 127.0.0.66 sends one frame in another device's name; answers the reply. */
async function forge(port, header, payload) {
  const args = [forger, String(port), '127.0.0.66', JSON.stringify(header)];
  if (payload) {
    const file = join(mkdtempSync(join(tmpdir(), 'quarvel-forge-')), 'payload');
    writeFileSync(file, payload);
    args.push(file);
  }
  const { stdout } = await promisify(execFile)(process.execPath, args);
  return stdout;
}

const menuEntry = (label) => `.menu .menu-item:has(.menu-label:text-is("${label}"))`;

async function switchSyncOn(app) {
  await app.page.waitForFunction(() => globalThis.__quarvelSync !== undefined, null, { timeout: 10000 });
  await app.page.click('button:has-text("Sync")');
  await app.page.click(menuEntry('Sync aus'));
  await app.page.waitForFunction(() => globalThis.__quarvelSync.me !== null, null, { timeout: 10000 });
  await waitForToast(app, 'Sync ist an – dieses Gerät ist jetzt für andere sichtbar');
}

async function pickIn(app, entry, deviceName) {
  await app.page.click('[data-sync-menu]');
  await app.page.click(menuEntry(entry));
  await app.page.waitForSelector('.sync-modal .sync-device');
  await app.page.click(`.sync-modal .sync-device:has-text("${deviceName}")`);
}

before(async () => {
  [sender, receiver] = await Promise.all([
    launchApp({ env: { HOSTNAME: 'Werkbank', COMPUTERNAME: '' } }),
    launchApp({ env: { HOSTNAME: 'Zeichentisch', COMPUTERNAME: '' } }),
  ]);
  await Promise.all([passFirstStart(sender), passFirstStart(receiver)]);
});
after(async () => {
  await Promise.all([sender?.dispose(), receiver?.dispose()]);
});

test('two programs hand a drawing over and show it live on loopback', async () => {
  await switchSyncOn(sender);
  await switchSyncOn(receiver);
  const [senderPort, receiverPort] = await Promise.all([sender, receiver].map((app) => syncOf(app, (s) => s.me.port)));
  assert.notEqual(senderPort, receiverPort, 'each program has its own server port');
  // Away from the fixed ports, so that another suite's programs running beside this one stay apart.
  const ports = await syncPortsOfThisFile();
  for (const port of [senderPort, receiverPort]) assert.ok(port >= ports.first && port <= ports.last, `port ${port}`);

  const added = await syncOf(sender, (s, port) => s.addManual('127.0.0.1', port), receiverPort);
  assert.equal(added.name, 'Zeichentisch');
  assert.equal(added.platform, 'windows');
  assert.equal(added.ip, '127.0.0.1');
  await assert.rejects(
    syncOf(sender, (s, port) => s.addManual('127.0.0.1', port).catch((e) => Promise.reject(new Error(e.message))), senderPort),
    /Das ist dieses Gerät selbst\./,
  );

  // The connections dialog lists the added device (a device is known, so it does not search).
  await sender.page.click('button:has-text("Sync")');
  await sender.page.click(menuEntry('Verbin\u00addungen'));
  const row = await sender.page.waitForSelector('.sync-modal .sync-row');
  const where = receiverPort === 47811 ? 'PC · 127.0.0.1 · von Hand' : `PC · 127.0.0.1:${receiverPort} · von Hand`;
  assert.equal(await row.$eval(':scope > div', (el) => el.textContent), `Zeichentisch${where}`);
  assert.match(await sender.page.$eval('.sync-modal .sync-facts', (el) => el.textContent), new RegExp(`Port${senderPort}Empfangbereit`));
  await sender.screenshot('devicesync-connections');
  await sender.page.click('.sync-modal button:text-is("Fertig")');
  await sender.page.waitForSelector('.sync-modal', { state: 'detached' });

  // Hand-over: the receiver does not trust the sender yet and is asked.
  await newDefaultProject(sender);
  await drawLine(sender);
  assert.equal(await entityCount(sender), 1);
  await pickIn(sender, 'Übergabe', 'Zeichentisch');
  const question = await receiver.page.waitForSelector('.dialog:has-text("Zeichnung empfangen")', { timeout: 20000 });
  assert.match(
    await question.$eval('.dialog-text', (el) => el.textContent),
    /^„Unbenannt“ von „Werkbank“ – mit allen Ebenen und 1 Schritt zum Rückgängigmachen\. Jetzt öffnen und weiterzeichnen\?$/,
  );
  // The sender proved its key with the message, so it can be trusted: the receiver pins that key.
  await receiver.page.click('.dialog button:text-is("Immer von diesem Gerät")');
  await receiver.page.waitForSelector('.workspace');
  assert.equal(await entityCount(receiver), 1);
  assert.equal(await withApp(receiver, (a) => a.doc.dirty && a.doc.path === null), true);
  await waitForToast(sender, '„Unbenannt“ ist bei „Zeichentisch“ angekommen');
  // The receiver now knows the sender at the address the message came from.
  const known = await syncOf(receiver, (s) => s.devices.map((d) => [d.name, d.ip]));
  assert.deepEqual(known, [['Werkbank', '127.0.0.1']]);
  const senderInfo = await syncOf(sender, (s) => s.me);
  assert.equal(await syncOf(receiver, (s, id) => s.isTrusted(id), senderInfo.id), true);

  // A third program claims the trusted sender's id from its own address: it is asked about like
  // any stranger, and the stored address and trust stay as they were.
  const project = { format: 'pramo-cad-projekt', formatVersion: 1, id: 'fremd-1', name: 'Fremd', workArea: { widthMm: 0, depthMm: 0 } };
  const zip = zipSync({ 'projekt.json': strToU8(JSON.stringify(project)) });
  const receiverId = await syncOf(receiver, (s) => s.cfg.myId);
  const forgedReply = await forge(receiverPort, { t: 'transfer', from: senderInfo, to: receiverId, name: 'Fremd' }, zip);
  assert.equal(forgedReply, '{"t":"ok"}');
  const forged = await receiver.page.waitForSelector('.dialog:has-text("Zeichnung empfangen")', { timeout: 20000 });
  assert.match(await forged.$eval('.dialog-text', (el) => el.textContent), /^„Fremd“ von „Werkbank“/);
  assert.equal(await forged.$$eval('button', (els) => els.some((e) => e.textContent === 'Immer von diesem Gerät')), false);
  await receiver.screenshot('devicesync-forged-transfer-asked');
  await receiver.page.click('.dialog button:text-is("Ablehnen")');
  assert.deepEqual(await syncOf(receiver, (s) => s.devices.map((d) => [d.name, d.ip])), [['Werkbank', '127.0.0.1']]);
  assert.equal(await syncOf(receiver, (s, id) => s.isTrusted(id), senderInfo.id), true);

  // Live: the receiver opens the live view without asking (the default) and follows new strokes.
  await pickIn(sender, 'Live-Sync', 'Zeichentisch');
  await receiver.page.waitForSelector('.live-viewer', { timeout: 20000 });
  await receiver.page.waitForFunction(() => document.querySelector('.live-hint')?.hidden === true, null, { timeout: 20000 });
  assert.equal(await receiver.page.$eval('.live-title', (el) => el.textContent), 'PC „Werkbank“ · Unbenannt');
  assert.equal(await receiver.page.$eval('.live-state', (el) => el.textContent), 'live');
  await receiver.screenshot('devicesync-live-view');
  const strokesBefore = await syncOf(receiver, (s) => s.stream.scene.drawing.entities.length);
  await drawLine(sender, [-60, -60], [60, 60]);
  await receiver.page.waitForFunction((n) => globalThis.__quarvelSync.stream.scene.drawing.entities.length === n + 1, strokesBefore, { timeout: 10000 });
  const cam = await syncOf(receiver, (s) => s.stream.cam);
  assert.equal(typeof cam.azimuth, 'number');
  assert.equal(cam.ctrl, true);

  // A forged live-end in the sender's name ends nothing.
  assert.equal(await forge(receiverPort, { t: 'live-end', from: senderInfo, to: receiverId }), '{"t":"ok"}');
  await receiver.page.waitForTimeout(500);
  assert.equal(await receiver.page.$eval('.live-state', (el) => el.textContent), 'live');
  assert.equal(await syncOf(receiver, (s) => s.stream.ended), false);

  await sender.page.click('[data-sync-menu]');
  await sender.page.click(menuEntry('Live-Sync aus'));
  await receiver.page.waitForFunction(() => document.querySelector('.live-state')?.textContent === 'beendet', null, { timeout: 10000 });
  assert.equal(await receiver.page.$eval('.live-hint', (el) => el.textContent), 'Live-Sync wurde am anderen Gerät beendet.');
  await receiver.page.keyboard.press('Escape');
  await receiver.page.waitForSelector('.live-viewer', { state: 'detached' });
});

test('live sending to a program that has gone ends with one notice', async () => {
  await pickIn(sender, 'Live-Sync', 'Zeichentisch');
  await receiver.page.waitForSelector('.live-viewer', { timeout: 20000 });
  await receiver.close();
  await drawLine(sender, [-90, 50], [40, 70]);
  await sender.page.waitForFunction(() => globalThis.__quarvelSync.liveTarget === null, null, { timeout: 20000 });
  const notices = (await toastsSeen(sender)).filter((t) => t.text === 'Live-Sync zu „Zeichentisch“ unterbrochen.');
  assert.deepEqual(notices, [{ text: 'Live-Sync zu „Zeichentisch“ unterbrochen.', kind: 'error' }]);
});
