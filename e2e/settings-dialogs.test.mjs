// Settings, profiles and the info dialog in the real window: the info dialog over the first-start
// notice, the licence files served with the page, a profile saved, exported to a file, imported
// again and loaded (which restarts the interface with the profile's appearance).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { launchApp } from './harness.mjs';
import { skipSplash, waitForHandle, waitForToast } from './app-helpers.mjs';

const theme = (page) => page.evaluate(() => document.documentElement.getAttribute('data-theme'));

test('settings, profiles and info dialog from the start screen', async () => {
  const app = await launchApp();
  try {
    const page = app.page;
    await waitForHandle(app);
    await skipSplash(app);

    // The notice opens the info dialog above itself; Escape closes only the info dialog.
    await page.waitForSelector('.welcome-overlay');
    await page.click('.welcome-overlay >> text=Datenschutz');
    await page.waitForSelector('.info-dialog');
    assert.equal(await page.textContent('.info-dialog [aria-selected=true]'), 'Datenschutz');
    const onTop = await page.evaluate(() => {
      const info = document.querySelector('.info-dialog').getBoundingClientRect();
      const hit = document.elementFromPoint(info.left + info.width / 2, info.top + 20);
      return hit !== null && hit.closest('.info-dialog') !== null;
    });
    assert.ok(onTop, 'the info dialog lies above the notice');
    await app.screenshot('settings-1-info-over-notice');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.info-dialog', { state: 'detached' });
    assert.ok(await page.$('.welcome-overlay'), 'the notice stays');
    await page.click('.welcome-overlay >> text=Los geht’s');
    await page.waitForSelector('.welcome-overlay', { state: 'detached' });

    // Licence files arrive through the page's own URLs.
    await page.click('.start-foot >> text=Info / Lizenzen');
    await page.waitForSelector('.info-dialog');
    assert.equal(await page.textContent('.info-dialog [aria-selected=true]'), 'Über');
    await page.click('.info-dialog [role=tab] >> text=Verwendete Software');
    await page.waitForFunction(() => document.querySelector('.info-dialog pre')?.textContent.includes('three 0.187.0'));
    await page.click('.info-dialog [role=tab] >> text=Lizenz und Hinweise');
    await page.waitForFunction(() => document.querySelector('.info-dialog pre')?.textContent.includes('GNU GENERAL PUBLIC LICENSE'));
    await app.screenshot('settings-2-info-licence');
    await page.click('.info-dialog .modal-foot >> text=Schließen');
    await page.waitForSelector('.info-dialog', { state: 'detached' });

    // Settings: light appearance and a grey background, stored at once.
    await page.click('.start-tools button:has-text("Einstellungen")');
    await page.waitForSelector('.settings-dialog');
    await page.click('.settings-dialog button:text-is("Hell")');
    assert.equal(await theme(page), 'light');
    await page.click('.settings-dialog .bg-swatch[title=Grau]');
    await app.screenshot('settings-3-settings-light');

    // A profile of these settings, saved and exported.
    await page.click('.settings-dialog button:text-is("Profile verwalten …")');
    await page.waitForSelector('.profiles');
    assert.ok((await page.textContent('.profiles')).includes('Noch kein Profil.'));
    await page.click('.profiles .modal-foot button:text-is("Aktuelles speichern")');
    await page.waitForSelector('.modal:has-text("Profil speichern") input');
    await page.fill('.modal:has-text("Profil speichern") input', 'Werkstatt hell');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.profile-row.current');
    assert.equal(await page.textContent('.profile-row.current .profile-name'), 'Werkstatt hell (aktiv)');
    const file = join(app.home, 'Quarvel-Profil-Werkstatt hell.json');
    await app.testCall('dialogAnswers', { save: file });
    await page.click('.profile-row [title="Als Datei exportieren"]');
    await waitForToast(app, 'Profil „Werkstatt hell“ exportiert');
    const written = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(written.format, 'quarvel-profil');
    assert.equal(written.name, 'Werkstatt hell');
    assert.equal(written.data.settings.theme, 'light');
    assert.equal(written.data.settings.viewBg, '#4a4d53');
    await app.screenshot('settings-4-profiles');

    // Delete it, go dark, then import the file and load it: the interface restarts in light.
    await page.click('.profile-row [title="Profil löschen"]');
    await page.click('[role=alertdialog] button:text-is("Löschen")');
    await page.waitForSelector('.profile-row', { state: 'detached' });
    await page.click('.profiles .modal-head [aria-label=Schließen]');
    await page.click('.start-tools button:has-text("Einstellungen")');
    await page.click('.settings-dialog button:text-is("Dunkel")');
    assert.equal(await theme(page), 'dark');
    assert.ok((await page.textContent('.settings-dialog')).includes('kein Profil gewählt'));
    await page.click('.settings-dialog button:text-is("Profile verwalten …")');
    await page.waitForSelector('.profiles');
    await app.testCall('dialogAnswers', { open: file });
    await page.click('.profiles .modal-foot button:text-is("Importieren")');
    await page.waitForSelector('[role=alertdialog] >> text=Profil „Werkstatt hell“ laden');
    await waitForToast(app, 'Profil „Werkstatt hell“ importiert');
    await page.click('[role=alertdialog] button:text-is("Laden")');
    await page.waitForFunction(() => document.querySelector('.profiles') === null && document.querySelector('.start') !== null);
    await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light', null, { timeout: 30000 });
    await page.click('.start-tools button:has-text("Einstellungen")');
    await page.waitForSelector('.settings-dialog');
    assert.ok((await page.textContent('.settings-dialog')).includes('Werkstatt hell'));
    assert.equal(await page.getAttribute('.settings-dialog .bg-swatch.on', 'title'), 'Grau');
    await app.screenshot('settings-5-after-load');
  } finally {
    await app.dispose();
  }
});
