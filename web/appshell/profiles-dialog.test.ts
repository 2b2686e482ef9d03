// @vitest-environment happy-dom
import { watchToasts } from '../base/testing/toast-log';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryIndexedDb } from '../base/testing/memory-indexed-db';
import { loadSetting, saveSetting } from '../base/page-storage';

const io = vi.hoisted(() => ({ readChosenFile: vi.fn(), writeChosenFile: vi.fn(), reloadPage: vi.fn() }));
vi.mock('../base/file-access', async (original) => ({
  ...(await original<object>()),
  readChosenFile: io.readChosenFile,
  writeChosenFile: io.writeChosenFile,
}));
vi.mock('./profiles-page-reload', async (original) => ({ ...(await original<object>()), reloadPage: io.reloadPage }));

const { openProfilesDialog } = await import('./profiles-dialog');
const { keepUnsavedWorkWith } = await import('./profiles-page-reload');
const { activeProfileId, loadProfiles, readProfile, saveCurrentAsProfile } = await import('./profiles');

const settle = async () => {
  for (let i = 0; i < 8; i++) await new Promise((r) => setTimeout(r, 0));
};
const toasts = watchToasts();
const rows = () => [...document.querySelectorAll('.profile-row')].map((r) => r.querySelector('.profile-name')?.textContent);
const topDialog = () => {
  const all = document.querySelectorAll('.overlay:not(.closing) .dialog');
  return all[all.length - 1] as HTMLElement;
};
function press(label: string, scope: ParentNode = document): void {
  const button = [...scope.querySelectorAll('button')].find((b) => b.textContent === label || b.title === label);
  if (!button) throw new Error(`no button ${label}`);
  button.click();
}
const chosen = (text: string) => ({ bytes: new TextEncoder().encode(text), path: null, fileName: 'p.json' });
const profileText = (extra: object = {}) =>
  JSON.stringify({ format: 'quarvel-profil', version: 1, id: 'imp-1', name: 'Vom Tablet', savedAt: '2026-12-01T10:00:00Z', data: { uiMode: 'tablet' }, ...extra });

beforeEach(() => {
  localStorage.clear();
  vi.stubGlobal('indexedDB', new MemoryIndexedDb());
  io.readChosenFile.mockReset();
  io.writeChosenFile.mockReset();
  io.reloadPage.mockReset();
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

describe('profiles dialog', () => {
  it('without profiles says how to make one; saving fills in "Mein Profil" and lists the new profile as active', async () => {
    openProfilesDialog();
    expect(document.querySelector('.profile-empty')?.textContent).toContain('Noch kein Profil.');
    press('Aktuelles speichern');
    const input = topDialog().querySelector('input')!;
    expect(input.value).toBe('Mein Profil');
    input.value = ' Werkstatt ';
    input.dispatchEvent(new Event('input'));
    press('OK', topDialog());
    await settle();
    expect(rows()).toEqual(['Werkstatt (aktiv)']);
    expect(document.querySelector('.profile-row.current .profile-saved')?.textContent).toBe('gespeichert gerade eben');
    expect(toasts()).toContain('Profil „Werkstatt“ gespeichert');
  });

  it('a file that is not a profile is refused with one German toast and changes nothing', async () => {
    saveCurrentAsProfile('Da');
    openProfilesDialog();
    for (const text of ['kein json', JSON.stringify({ format: 'pramo-cad-projekt', data: {} })]) {
      io.readChosenFile.mockResolvedValueOnce(chosen(text));
      press('Importieren');
      await settle();
    }
    expect(toasts()).toEqual(['Diese Datei ist kein Quarvel-Profil.']);
    expect(rows()).toEqual(['Da (aktiv)']);
    expect(io.readChosenFile).toHaveBeenCalledWith('Quarvel-Profil', ['json']);
  });

  it('import: nothing chosen does nothing; a read failure is reported', async () => {
    openProfilesDialog();
    io.readChosenFile.mockResolvedValueOnce(null);
    press('Importieren');
    await settle();
    expect(toasts()).toEqual([]);
    io.readChosenFile.mockRejectedValueOnce(new Error('Zugriff verweigert'));
    press('Importieren');
    await settle();
    expect(toasts()).toEqual(['Import ging nicht: Zugriff verweigert']);
  });

  it('an imported profile (version 7) is listed, and asked to be loaded; "Laden" applies it and restarts', async () => {
    openProfilesDialog();
    io.readChosenFile.mockResolvedValueOnce(chosen(profileText({ version: 7 })));
    press('Importieren');
    await settle();
    expect(rows()).toEqual(['Vom Tablet']);
    expect(toasts()).toContain('Profil „Vom Tablet“ importiert');
    const question = topDialog();
    expect(question.querySelector('h2')?.textContent).toBe('Profil „Vom Tablet“ laden');
    expect(question.textContent).not.toContain('Achtung');
    expect(activeProfileId()).toBeNull();
    press('Laden', question);
    await settle();
    expect(loadSetting('uiMode', null)).toBe('tablet');
    expect(activeProfileId()).toBe('imp-1');
    expect(io.reloadPage).toHaveBeenCalledTimes(1);
  });

  it('with unsaved changes the load question warns and its button is a danger button; "Abbrechen" loads nothing', async () => {
    saveSetting('profiles', [readProfile(profileText())]);
    openProfilesDialog({ isDirty: () => true });
    press('Laden');
    const question = topDialog();
    expect(question.querySelector('.dialog-text')?.textContent).toContain(
      '\n\nAchtung: Die offene Zeichnung hat ungespeicherte Änderungen – vorher speichern!',
    );
    const load = [...question.querySelectorAll('button')].find((b) => b.textContent === 'Laden')!;
    expect(load.className).toContain('btn-danger');
    press('Abbrechen', question);
    await settle();
    expect(loadSetting('uiMode', null)).toBeNull();
    expect(io.reloadPage).not.toHaveBeenCalled();
  });

  it('"Laden" waits for the open project’s backup before it changes anything; a failed backup loads nothing', async () => {
    saveSetting('profiles', [readProfile(profileText())]);
    let finish: () => void = () => undefined;
    keepUnsavedWorkWith(() => new Promise<void>((resolve) => (finish = resolve)));
    openProfilesDialog({ isDirty: () => true });
    press('Laden');
    press('Laden', topDialog());
    await settle();
    expect([loadSetting('uiMode', null), io.reloadPage.mock.calls.length]).toEqual([null, 0]);
    finish();
    await settle();
    expect([loadSetting('uiMode', null), io.reloadPage.mock.calls.length]).toEqual(['tablet', 1]);

    localStorage.removeItem('pramo.cad.uiMode');
    keepUnsavedWorkWith(() => Promise.reject(new Error('Die offene Zeichnung ließ sich nicht sichern (voll). Bitte erst speichern.')));
    press('Laden');
    press('Laden', topDialog());
    await settle();
    expect(toasts()).toContain('Das hat nicht geklappt: Die offene Zeichnung ließ sich nicht sichern (voll). Bitte erst speichern.');
    expect([loadSetting('uiMode', null), io.reloadPage.mock.calls.length]).toEqual([null, 1]);
    keepUnsavedWorkWith(null);
  });

  it('export writes the profile file under its default name and reports it; a failure shows its text', async () => {
    saveCurrentAsProfile('Büro/2');
    openProfilesDialog();
    io.writeChosenFile.mockResolvedValueOnce('/home/u/x.json');
    press('Als Datei exportieren');
    await settle();
    const [name, filter, bytes] = io.writeChosenFile.mock.calls[0];
    expect(name).toBe('Quarvel-Profil-Büro2.json');
    expect(filter).toEqual({ name: 'Quarvel-Profil', extension: 'json' });
    expect(readProfile(new TextDecoder().decode(bytes))?.name).toBe('Büro/2');
    expect(toasts()).toEqual(['Profil „Büro/2“ exportiert']);

    io.writeChosenFile.mockResolvedValueOnce(null);
    press('Als Datei exportieren');
    await settle();
    expect(toasts()).toEqual(['Profil „Büro/2“ exportiert']);

    io.writeChosenFile.mockRejectedValueOnce(new Error('Datenträger voll'));
    press('Als Datei exportieren');
    await settle();
    expect(toasts()).toContain('Export ging nicht: Datenträger voll');
  });

  it('delete asks first and keeps the current settings', async () => {
    saveSetting('settings', { theme: 'light' });
    saveCurrentAsProfile('Weg');
    openProfilesDialog();
    press('Profil löschen');
    const question = topDialog();
    expect(question.querySelector('h2')?.textContent).toBe('Profil löschen?');
    expect(question.textContent).toContain('„Weg“ wird gelöscht. Die aktuellen Einstellungen bleiben, wie sie sind.');
    press('Löschen', question);
    await settle();
    expect(loadProfiles()).toEqual([]);
    expect(activeProfileId()).toBeNull();
    expect(loadSetting('settings', null)).toEqual({ theme: 'light' });
    expect(document.querySelector('.profile-empty')).not.toBeNull();
  });
});
