// Automatic backups in the real window: a change and then 15 s without input write exactly one
// backup, listed on the start screen and restorable; a change of the project that leaves the
// drawing alone (here the notes) is backed up as well.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { drawLine, entityCount, newDefaultProject, passFirstStart, waitForToast, withApp } from './app-helpers.mjs';

let app;
const backups = () => app.page.evaluate(() => globalThis.__quarvelApp.loadBackupList());

// The page counts its autosave ticks and notes, for every backup written, how long the window
// had been without input; the checks wait for those states rather than for a guessed time.
const autosave = () => app.page.evaluate(() => globalThis.autosaveSeen);
const waitForAutosave = (predicate, arg) => app.page.waitForFunction(predicate, arg, { timeout: 90000, polling: 200 });

before(async () => {
  app = await launchApp();
  await passFirstStart(app);
  await app.page.evaluate(() => {
    const a = globalThis.__quarvelApp.app;
    const seen = { idleTicks: 0, written: [] };
    globalThis.autosaveSeen = seen;
    const tick = a.autosaveTick.bind(a);
    a.autosaveTick = () => {
      // An idle tick: the 15 s without input have passed, so a changed project is due now.
      if (a.workspace && performance.now() - a.lastInput >= 15000) seen.idleTicks++;
      tick();
    };
    a.onBackup = (ok) => {
      if (ok) seen.written.push(Math.round(performance.now() - a.lastInput));
    };
  });
});
after(async () => {
  await app?.dispose();
});

test('a change followed by 15 s without input writes exactly one backup, listed under "Sicherungen" and restorable', async () => {
  await newDefaultProject(app);
  // A fresh project is not backed up until it changes, also once it has been idle long enough.
  await waitForAutosave(() => globalThis.autosaveSeen.idleTicks >= 1);
  await app.page.evaluate(() => globalThis.__quarvelApp.app.backupRun);
  assert.deepEqual((await autosave()).written, []);
  await drawLine(app);
  await waitForAutosave(() => globalThis.autosaveSeen.written.length >= 1);
  const { written } = await autosave();
  assert.ok(written[0] >= 15000, `backup after ${written[0]} ms without input`);
  // Idle ticks after the backup, with nothing changed since, write nothing more.
  const idle = (await autosave()).idleTicks;
  await waitForAutosave((n) => globalThis.autosaveSeen.idleTicks >= n + 3, idle);
  assert.equal((await autosave()).written.length, 1, 'no change, no second backup');
  const list = await backups();
  assert.equal(list.length, 1);
  assert.equal(list[0].name, 'Unbenannt');
  assert.equal(list[0].steps, 1);
  await app.screenshot('app-backup-1-written');

  // Home, without saving: the backup is on the start screen.
  await app.page.click('.ws-bar button[title="Startbildschirm"]');
  await app.page.click('.overlay .dialog >> text=Nicht speichern');
  await app.page.waitForSelector('.backup-card');
  assert.match(await app.page.getAttribute('.backup-card', 'title'), /^Sicherung von „Unbenannt“ öffnen \(1 Schritt zum Rückgängigmachen\)$/);
  await app.screenshot('app-backup-2-listed');

  await app.page.click('.backup-card');
  await app.page.waitForSelector('.workspace');
  assert.equal(await entityCount(app), 1);
  assert.equal(await app.page.title(), '● Unbenannt – Quarvel', 'a restored backup is unsaved');
  await waitForToast(app, 'Sicherung von „Unbenannt“ geöffnet – zum Behalten speichern');
  await app.screenshot('app-backup-3-restored');
  await app.page.mouse.click(10, 400);
  await app.page.keyboard.press('Control+z');
  assert.equal(await entityCount(app), 0, 'the backup carries the undo history');
  await app.page.keyboard.press('Control+y');
});

test('a change that leaves the drawing alone (the notes) is backed up too', async () => {
  const before = (await backups())[0];
  const written = (await autosave()).written.length;
  await withApp(app, (a) => {
    a.doc.notes = 'Kanten brechen';
    a.workspace.markDirty();
  });
  await waitForAutosave((n) => globalThis.autosaveSeen.written.length === n + 1, written);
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
