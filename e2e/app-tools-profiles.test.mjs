// What opening a project and loading a profile must not lose, in the real window: a tool that only
// the opened project carries joins the machine's tool library; loading a profile while the drawing
// has unsaved changes leaves its backup on the start screen (with automatic backups off, so that no
// timed backup can stand in for it); and the tablet's way into the settings warns like the desktop's.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { strToU8, zipSync } from 'fflate';
import { appForFile, drawLine, entityCount, newDefaultProject, passFirstStart, withApp } from './app-helpers.mjs';

let app;
appForFile((a) => (app = a), passFirstStart);

const carriedTool = {
  id: 'kugel-aus-dem-projekt',
  number: 7,
  name: 'Kugel 4 mm aus dem Projekt',
  type: 'ballnose',
  diameter: 4,
  shankDiameter: 4,
  fluteLength: 12,
  overallLength: 50,
  flutes: 2,
  cutting: [],
};

function projectWithTool(path) {
  const data = {
    format: 'pramo-cad-projekt',
    formatVersion: 1,
    id: '3f0c9a52-7d1e-4c2b-9e8f-1a2b3c4d5e6f',
    name: 'Werkzeug',
    createdAt: '2026-03-01T08:00:00.000Z',
    modifiedAt: '2026-03-01T08:00:00.000Z',
    app: { name: 'Quarvel', version: '0.17.2' },
    units: { internal: 'mm', display: 'mm' },
    workArea: { widthMm: 600, depthMm: 400 },
    extraAreas: [],
    grid: { spacingMm: 10, majorEvery: 10 },
  };
  const tools = { format: 'pramo-werkzeuge', formatVersion: 1, einheit: 'mm', tools: [carriedTool] };
  writeFileSync(path, zipSync({ 'projekt.json': strToU8(JSON.stringify(data)), 'cam/werkzeuge.json': strToU8(JSON.stringify(tools)) }));
}

test('a tool that only the opened project carries is listed in the tool library dialog', async () => {
  const file = join(app.home, 'Werkzeug.prcad');
  projectWithTool(file);
  assert.equal(await app.page.evaluate(() => localStorage.getItem('pramo.cad.tools')), null, 'the library starts empty');
  await app.testCall('dialogAnswers', { open: file });
  await app.page.keyboard.press('Control+o');
  await app.page.waitForSelector('.workspace');
  await app.page.click(".side-panel [role=tab][data-tab=cam]");
  await app.page.click('button:text-is("Werkzeuge …")');
  await app.page.waitForSelector('.tool-list');
  const listed = await app.page.textContent('.tool-list');
  assert.ok(listed.includes('T7') && listed.includes('Kugel 4 mm aus dem Projekt'), listed);
  await app.screenshot('tools-profiles-1-tool-library');
  await app.page.click('.modal-foot button:text-is("Fertig")');
  await app.page.waitForSelector('.tool-list', { state: 'detached' });
});

test('loading a profile with unsaved changes keeps the drawing as a backup on the start screen', async () => {
  await withApp(app, (a) => a.showStart());
  await app.page.waitForSelector('.start');
  await app.page.evaluate(() => {
    const settings = JSON.parse(localStorage.getItem('pramo.cad.settings') ?? '{}');
    localStorage.setItem('pramo.cad.settings', JSON.stringify({ ...settings, autosave: { on: false } }));
  });
  await newDefaultProject(app);
  await drawLine(app);
  assert.equal(await entityCount(app), 1);
  assert.deepEqual(await app.page.evaluate(() => globalThis.__quarvelApp.loadBackupList().length), 0);

  await app.page.click('.ws-bar button[aria-label=Einstellungen]');
  await app.page.click('.settings-dialog button:text-is("Profile verwalten …")');
  await app.page.waitForSelector('.profiles');
  await app.page.click('.profiles .modal-foot button:text-is("Aktuelles speichern")');
  await app.page.waitForSelector('.modal:has-text("Profil speichern") input');
  await app.page.fill('.modal:has-text("Profil speichern") input', 'Werkstatt');
  await app.page.keyboard.press('Enter');
  await app.page.waitForSelector('.profile-row.current');
  await app.page.click('.profile-row.current button:text-is("Laden")');
  await app.page.waitForSelector('[role=alertdialog] >> text=Achtung: Die offene Zeichnung hat ungespeicherte Änderungen');
  await app.page.click('[role=alertdialog] button:text-is("Laden")');
  await app.page.waitForFunction(() => document.querySelector('.start') !== null && globalThis.__quarvelApp !== undefined, null, {
    timeout: 20000,
  });
  await app.page.waitForSelector('.backup-card');
  await app.screenshot('tools-profiles-2-backup-after-profile');
  assert.match(await app.page.getAttribute('.backup-card', 'title'), /^Sicherung von „Unbenannt“ öffnen \(1 Schritt zum Rückgängigmachen\)$/);
  await app.page.click('.backup-card');
  await app.page.waitForSelector('.workspace');
  assert.equal(await entityCount(app), 1);
  assert.equal(await withApp(app, (a) => a.doc.dirty), true);
});

test('on the tablet interface the settings opened from the system wheel warn about unsaved changes too', async () => {
  await app.page.evaluate(() => localStorage.setItem('pramo.cad.uiMode', JSON.stringify('tablet')));
  await app.page.evaluate(() => location.reload());
  await app.page.waitForFunction(() => document.documentElement.dataset.quarvelReady === '1' && globalThis.__quarvelApp !== undefined, null, {
    timeout: 20000,
  });
  await passFirstStart(app);
  await newDefaultProject(app);
  await withApp(app, (a) => a.workspace.markDirty());
  await app.page.click('.sys-fab');
  await app.page.waitForSelector('.wheel.system-wheel', { state: 'attached' });
  // The label carries a soft hyphen for the narrow ring.
  await app.page.click('.wheel-cat[aria-label^="Einstel"]');
  await app.page.waitForSelector('.settings-dialog');
  await app.page.click('.settings-dialog button:text-is("PC (Leisten, Menüs)")');
  await app.page.waitForSelector('[role=alertdialog] >> text=PC-Oberfläche');
  assert.equal(
    await app.page.textContent('[role=alertdialog] .dialog-text'),
    'Zum Umschalten startet die Oberfläche neu. Achtung: Die Zeichnung hat ungespeicherte Änderungen – vorher speichern!',
  );
  await app.screenshot('tools-profiles-3-tablet-settings-warn');
  await app.page.click('[role=alertdialog] button:text-is("Beim nächsten Start")');
});
