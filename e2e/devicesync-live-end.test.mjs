// A live view between two real programs on loopback tells the truth about its sender: a new name
// of the sender's project reaches the receiver's title at once, closing the sender's window ends
// the view at once, and a sender that dies without a word ends it after a silence.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { drawLine, newDefaultProject, passFirstStart, waitForToast } from './app-helpers.mjs';

const apps = [];
after(async () => {
  await Promise.all(apps.map((a) => a.dispose()));
});

const syncOf = (app, fn, arg) =>
  app.page.evaluate(([source, value]) => new Function(`return (${source})`)()(globalThis.__quarvelSync, value), [fn.toString(), arg]);
const menuEntry = (label) => `.menu .menu-item:has(.menu-label:text-is("${label}"))`;
const liveState = (app) => app.page.$eval('.live-state', (el) => el.textContent);

async function started(name) {
  const app = await launchApp({ env: { HOSTNAME: name, COMPUTERNAME: '' } });
  apps.push(app);
  await passFirstStart(app);
  await app.page.waitForFunction(() => globalThis.__quarvelSync !== undefined, null, { timeout: 10000 });
  await app.page.click('button:has-text("Sync")');
  await app.page.click(menuEntry('Sync aus'));
  await app.page.waitForFunction(() => globalThis.__quarvelSync.me !== null, null, { timeout: 10000 });
  await waitForToast(app, 'Sync ist an – dieses Gerät ist jetzt für andere sichtbar');
  return app;
}

/** The sender sends its drawing live to the receiver, whose live view opens by itself. */
async function sendLive(sender, receiver) {
  const port = await syncOf(receiver, (s) => s.me.port);
  await syncOf(sender, (s, p) => s.addManual('127.0.0.1', p).then(() => undefined), port);
  await newDefaultProject(sender);
  await drawLine(sender);
  await sender.page.click('[data-sync-menu]');
  await sender.page.click(menuEntry('Live-Sync'));
  await sender.page.waitForSelector('.sync-modal .sync-device');
  await sender.page.click('.sync-modal .sync-device');
  await receiver.page.waitForSelector('.live-viewer', { timeout: 20000 });
  await receiver.page.waitForFunction(() => document.querySelector('.live-hint')?.hidden === true, null, { timeout: 20000 });
  assert.equal(await liveState(receiver), 'live');
}

test('a new name reaches the receiver at once; closing the sender ends the view at once', async () => {
  const [sender, receiver] = await Promise.all([started('Werkbank'), started('Zeichentisch')]);
  await sendLive(sender, receiver);
  assert.equal(await receiver.page.$eval('.live-title', (el) => el.textContent), 'PC „Werkbank“ · Unbenannt');

  // "Speichern unter" with a new name: no stroke follows, the title still changes within a moment.
  await sender.testCall('dialogAnswers', { save: join(sender.home, 'Schild.prcad') });
  await sender.page.keyboard.press('Control+Shift+S');
  await sender.page.waitForFunction(() => document.title === 'Schild – Quarvel');
  await receiver.page.waitForFunction(() => document.querySelector('.live-title')?.textContent === 'PC „Werkbank“ · Schild', null, { timeout: 5000 });

  // Closing the window as the user does: the receiver hears the end long before any silence counts.
  const closedAt = Date.now();
  await sender.testCall('requestClose').catch(() => {});
  await sender.waitForExit(15000);
  await receiver.page.waitForFunction(() => document.querySelector('.live-state')?.textContent === 'beendet', null, { timeout: 5000 });
  assert.ok(Date.now() - closedAt < 8000, 'ended by the live-end, not by the silence');
  assert.equal(await receiver.page.$eval('.live-hint', (el) => el.textContent), 'Live-Sync wurde am anderen Gerät beendet.');
  await receiver.screenshot('devicesync-live-end-closed');
});

test('a sender that dies without a word ends the view after a silence', async () => {
  const [sender, receiver] = await Promise.all([started('Werkbank'), started('Zeichentisch')]);
  await sendLive(sender, receiver);
  // A still sender keeps the view alive: after 12 s without a move it still reads "live".
  await receiver.page.waitForTimeout(12000);
  assert.equal(await liveState(receiver), 'live');
  await sender.close(); // SIGTERM, then SIGKILL: no close request reaches the page
  await receiver.page.waitForFunction(() => document.querySelector('.live-state')?.textContent === 'beendet', null, { timeout: 20000 });
  assert.equal(await receiver.page.$eval('.live-hint', (el) => el.textContent), 'Vom anderen Gerät kommt nichts mehr – Live-Sync beendet.');
  await receiver.screenshot('devicesync-live-end-silence');
});
