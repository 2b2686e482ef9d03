// Automatic backups in the real window: a change and then 15 s without input write exactly one
// backup, listed on the start screen and restorable; a change of the project that leaves the
// drawing alone (here the notes) is backed up as well.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { drawLine, entityCount, newDefaultProject, passFirstStart, sleep, withApp } from './app-helpers.mjs';

let app;
const backups = () => app.page.evaluate(() => globalThis.__quarvelApp.loadBackupList());

before(async () => {
  app = await launchApp();
  await passFirstStart(app);
  await app.page.evaluate(() => {
    globalThis.backupsWritten = 0;
    globalThis.__quarvelApp.app.onBackup = (ok) => {
      if (ok) globalThis.backupsWritten++;
    };
  });
});
after(async () => {
  await app?.dispose();
});

test('a change followed by 15 s without input writes exactly one backup, listed under "Sicherungen" and restorable', async () => {
  await newDefaultProject(app);
  // A fresh project is not backed up until it changes.
  await sleep(16500);
  assert.equal(await app.page.evaluate(() => globalThis.backupsWritten), 0);
  await drawLine(app);
  const drawnAt = Date.now();
  await app.page.waitForFunction(() => globalThis.backupsWritten === 1, null, { timeout: 25000 });
  const waited = Date.now() - drawnAt;
  assert.ok(waited >= 14000, `backup after ${waited} ms`);
  await sleep(3000);
  assert.equal(await app.page.evaluate(() => globalThis.backupsWritten), 1, 'no change, no second backup');
  const list = await backups();
  assert.equal(list.length, 1);
  assert.equal(list[0].name, 'Unbenannt');
  assert.equal(list[0].steps, 1);
  await app.screenshot('app-backup-1-written');

  // Home, without saving: the backup is on the start screen.
  await app.page.click('.ws-bar button[title="Startbildschirm"]');
  await app.page.click('.overlay .dialog >> text=Nicht speichern');
  await app.page.waitForSelector('.backup-card');
  assert.match(await app.page.getAttribute('.backup-card', 'title'), /^Sicherung von „Unbenannt“ öffnen \(1 Schritte zum Rückgängigmachen\)$/);
  await app.screenshot('app-backup-2-listed');

  await app.page.click('.backup-card');
  await app.page.waitForSelector('.workspace');
  assert.equal(await entityCount(app), 1);
  assert.equal(await app.page.title(), '● Unbenannt – Quarvel', 'a restored backup is unsaved');
  await app.page.waitForFunction(() =>
    [...document.querySelectorAll('.toast')].some((t) => t.textContent === 'Sicherung von „Unbenannt“ geöffnet – zum Behalten speichern'),
  );
  await app.screenshot('app-backup-3-restored');
  await app.page.mouse.click(10, 400);
  await app.page.keyboard.press('Control+z');
  assert.equal(await entityCount(app), 0, 'the backup carries the undo history');
  await app.page.keyboard.press('Control+y');
});

test('a change that leaves the drawing alone (the notes) is backed up too', async () => {
  const before = (await backups())[0];
  const written = await app.page.evaluate(() => globalThis.backupsWritten);
  await withApp(app, (a) => {
    a.doc.notes = 'Kanten brechen';
    a.workspace.markDirty();
  });
  await app.page.waitForFunction((n) => globalThis.backupsWritten === n + 1, written, { timeout: 25000 });
  const after = (await backups())[0];
  assert.equal(after.id, before.id);
  assert.ok(after.savedAt > before.savedAt);

  await app.page.click('.ws-bar button[title="Startbildschirm"]');
  await app.page.click('.overlay .dialog >> text=Nicht speichern');
  await app.page.click('.backup-card');
  await app.page.waitForSelector('.workspace');
  assert.equal(await withApp(app, (a) => a.doc.notes), 'Kanten brechen');
  await app.screenshot('app-backup-4-notes-restored');
});
