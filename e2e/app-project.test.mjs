// A project from the wizard to the file and back: drawing a line, saving (once, even for two quick
// presses), the dirty mark in the title, the close guard, reopening from the recent list with its
// undo history.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { unzipSync } from 'fflate';
import { launchApp } from './harness.mjs';
import { drawLine, entityCount, newDefaultProject, passFirstStart, sleep, toastsSeen, waitForToast, withApp } from './app-helpers.mjs';

let app;
let savePath;

before(async () => {
  app = await launchApp();
  await passFirstStart(app);
  savePath = join(app.home, 'Regal.prcad');
});
after(async () => {
  await app?.dispose();
});

test('Ctrl+N with the defaults opens a dirty workspace on a 1000 x 600 mm area; a typed line is drawn', async () => {
  await newDefaultProject(app, 'app-project-0');
  assert.equal(await app.page.title(), '● Unbenannt – Quarvel');
  const area = await withApp(app, (a) => a.doc.data.workArea);
  assert.deepEqual([area.widthMm, area.depthMm, area.templateId], [1000, 600, 'fraesbett']);
  await app.screenshot('app-project-1-workspace');
  await drawLine(app);
  assert.equal(await entityCount(app), 1);
  await app.screenshot('app-project-2-line');
});

test('Ctrl+S writes a valid project once for two quick presses, and the dirty mark goes and comes back', async () => {
  await app.testCall('dialogAnswers', { save: savePath });
  const logBefore = (await app.testCall('dialogLog')).length;
  const toastsBefore = (await toastsSeen(app)).length;
  const results = await app.page.evaluate(async () => {
    const a = globalThis.__quarvelApp.app;
    const fire = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
    fire();
    const first = a.saving;
    fire();
    const joined = a.saving === first;
    return { joined, saved: await first };
  });
  assert.deepEqual(results, { joined: true, saved: true });
  const dialogs = (await app.testCall('dialogLog')).slice(logBefore);
  assert.equal(dialogs.length, 1, JSON.stringify(dialogs));
  await waitForToast(app, /Gespeichert/);
  assert.equal((await toastsSeen(app)).slice(toastsBefore).filter((t) => t.text.includes('Gespeichert')).length, 1);
  assert.equal(await app.page.title(), 'Regal – Quarvel');
  await app.screenshot('app-project-3-saved');

  const zip = unzipSync(new Uint8Array(readFileSync(savePath)));
  const data = JSON.parse(new TextDecoder().decode(zip['projekt.json']));
  assert.equal(data.format, 'pramo-cad-projekt');
  assert.equal(data.name, 'Regal');
  assert.ok(zip['vorschau.png'] || Object.keys(zip).some((n) => n.endsWith('.png')), Object.keys(zip).join(', '));
  const modified = statSync(savePath).mtimeMs;

  // A second line brings the mark back; a plain Ctrl+S now writes to the same path without a dialog.
  await drawLine(app, [-60, -60], [60, 60]);
  assert.equal(await app.page.title(), '● Regal – Quarvel');
  await app.page.keyboard.press('Control+s');
  await app.page.waitForFunction(() => document.title === 'Regal – Quarvel');
  assert.equal((await app.testCall('dialogLog')).length, logBefore + 1);
  assert.ok(statSync(savePath).mtimeMs >= modified);
  await withApp(app, (a) => a.workspace.history().undo.length).then((n) => assert.equal(n, 2));
});

test('closing with unsaved changes asks first; "Abbrechen" keeps the window, a clean project closes and exits 0', async () => {
  // Undo the second line: the project is dirty again.
  await app.page.mouse.click(10, 400);
  await app.page.keyboard.press('Control+z');
  assert.equal(await entityCount(app), 1);
  assert.equal(await app.page.title(), '● Regal – Quarvel');
  await app.testCall('requestClose');
  await app.page.waitForSelector('.overlay .dialog >> text=Änderungen speichern?');
  const buttons = await app.page.$$eval('.overlay .dialog button', (els) => els.map((e) => e.textContent));
  assert.deepEqual(buttons, ['Abbrechen', 'Nicht speichern', 'Speichern']);
  assert.match(await app.page.textContent('.overlay .dialog-text'), /„Regal“ hat ungespeicherte Änderungen\./);
  await app.screenshot('app-project-4-close-question');
  await app.page.click('.overlay .dialog >> text=Abbrechen');
  await sleep(400);
  assert.equal((await app.testCall('windowInfo')).visible, true);

  await app.page.keyboard.press('Control+s');
  await app.page.waitForFunction(() => document.title === 'Regal – Quarvel');
  await app.testCall('requestClose').catch(() => {});
  assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
});

test('after a restart the recent list shows the project with its preview; it opens with the line and its undo history', async () => {
  app = await app.restart();
  await passFirstStart(app);
  await app.page.waitForSelector('.recent-card');
  const card = await app.page.$eval('.recent-card', (el) => ({
    name: el.querySelector('.recent-name').textContent,
    meta: el.querySelector('.recent-meta').textContent,
    thumb: el.querySelector('.recent-thumb img')?.getAttribute('src') ?? '',
    title: el.getAttribute('title'),
  }));
  assert.equal(card.name, 'Regal');
  assert.match(card.meta, /^1000 mm × 600 mm · /);
  assert.match(card.thumb, /^data:image\/png;base64,/);
  assert.equal(card.title, savePath);
  await app.screenshot('app-project-5-recent');

  await app.page.click('.recent-card');
  await app.page.waitForSelector('.workspace');
  assert.equal(await entityCount(app), 1);
  assert.equal(await app.page.title(), 'Regal – Quarvel');
  await app.screenshot('app-project-6-reopened');
  await app.page.mouse.click(10, 400);
  await app.page.keyboard.press('Control+z');
  assert.equal(await entityCount(app), 0, 'the undo history travelled in the file');
  assert.equal(await app.page.title(), '● Regal – Quarvel');
  await app.screenshot('app-project-7-undone');
});

test('Shift+Ctrl+S asks again and renames the project after the new file; a recent file that was deleted is offered for removal', async () => {
  const copyPath = join(app.home, 'Regal-Kopie.prcad');
  await app.testCall('dialogAnswers', { save: copyPath });
  await app.page.keyboard.press('Control+Shift+S');
  await app.page.waitForFunction(() => document.title === 'Regal-Kopie – Quarvel');
  assert.ok(existsSync(copyPath));
  assert.equal(await withApp(app, (a) => a.doc.path), copyPath);

  rmSync(copyPath);
  await app.page.click('.ws-bar button[title="Startbildschirm"]');
  await app.page.waitForSelector('.recent-card');
  assert.equal(await app.page.textContent('.recent-card .recent-name'), 'Regal-Kopie');
  await app.page.click('.recent-card');
  await app.page.waitForSelector('.overlay .dialog >> text=Projekt nicht gefunden');
  const text = await app.page.textContent('.overlay .dialog-text');
  assert.equal(text, `Die Datei wurde nicht gefunden:\n${copyPath}\n\nWurde die Datei verschoben oder gelöscht?`);
  await app.screenshot('app-project-8-missing-file');
  await app.page.click('.overlay .dialog >> text=Aus Liste entfernen');
  await app.page.waitForFunction(() => !document.querySelector('.overlay'));
  // One entry per project: the copy had taken the place of the first file's entry.
  assert.match(await app.page.textContent('.recent'), /Noch keine Projekte\./);
  assert.ok(existsSync(savePath), 'removing the entry touches no file');
});
