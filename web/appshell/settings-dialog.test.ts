// @vitest-environment happy-dom
import { watchToasts } from '../base/testing/toast-log';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSettings, saveSettings } from '../base/app-settings';
import { loadSetting, saveSetting } from '../base/page-storage';

const env = vi.hoisted(() => ({ android: false, tablet: false, reloadPage: vi.fn(), openInfoDialog: vi.fn() }));
vi.mock('../base/platform', async (original) => ({
  ...(await original<object>()),
  get isAndroid() {
    return env.android;
  },
  get isTabletUi() {
    return env.tablet;
  },
}));
vi.mock('./profiles-page-reload', async (original) => ({ ...(await original<object>()), reloadPage: env.reloadPage }));
vi.mock('./info-dialog', () => ({ openInfoDialog: env.openInfoDialog }));

const { durationLabel, openSettingsDialog } = await import('./settings-dialog');
const toasts = watchToasts();

const settle = async () => {
  for (let i = 0; i < 4; i++) await new Promise((r) => setTimeout(r, 0));
};
const dialog = () => document.querySelector('.settings-dialog') as HTMLElement;
function section(title: string): HTMLElement {
  const heading = [...dialog().querySelectorAll('h3')].find((h) => h.textContent === title);
  if (!heading) throw new Error(`no section ${title}`);
  return heading.closest('section') as HTMLElement;
}
function button(scope: ParentNode, label: string): HTMLButtonElement {
  const found = [...scope.querySelectorAll('button')].find((b) => b.textContent === label || b.title === label);
  if (!found) throw new Error(`no button ${label}`);
  return found;
}
const marked = (scope: ParentNode) => [...scope.querySelectorAll('.on')].map((b) => b.textContent || (b as HTMLElement).title);
const questions = () => [...document.querySelectorAll('.overlay:not(.closing) [role=alertdialog]')];

beforeEach(() => {
  localStorage.clear();
  env.android = false;
  env.tablet = false;
  env.reloadPage.mockReset();
  env.openInfoDialog.mockReset();
  document.documentElement.removeAttribute('data-theme');
});
afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe('settings dialog', () => {
  it('shows its sections in order with the stored values marked', () => {
    saveSettings({ theme: 'light', viewBg: '#4a4d53', autosave: { on: true, activeSec: 120, idleSec: 30 } });
    openSettingsDialog();
    expect([...dialog().querySelectorAll('h3')].map((h) => h.textContent)).toEqual([
      'Erscheinungsbild',
      'Hintergrund der Zeichenfläche',
      'Profil',
      'Automatische Sicherung',
      'Oberfläche',
      'Info',
    ]);
    expect(marked(section('Erscheinungsbild'))).toEqual(['Hell']);
    expect(marked(section('Hintergrund der Zeichenfläche'))).toEqual(['Grau']);
    expect(marked(section('Automatische Sicherung'))).toEqual(['An', '2 min', '30 s']);
    expect(marked(section('Oberfläche'))).toEqual(['PC (Leisten, Menüs)']);
    expect(section('Profil').textContent).toContain('kein Profil gewählt');
    expect(section('Info').textContent).toContain('Quarvel 0.17.2 · Beta · pramo');
  });

  it('a theme choice is stored and applied at once', () => {
    openSettingsDialog();
    button(section('Erscheinungsbild'), 'Hell').click();
    expect(loadSettings().theme).toBe('light');
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    expect(marked(section('Erscheinungsbild'))).toEqual(['Hell']);
  });

  it('a swatch or the own colour is stored and handed to the views; an own colour marks "Eigene"', () => {
    const onViewBg = vi.fn();
    saveSettings({ viewBg: '#123456' });
    openSettingsDialog({ onViewBg });
    const bg = section('Hintergrund der Zeichenfläche');
    const custom = bg.querySelector('.bg-custom') as HTMLElement;
    expect(custom.classList.contains('on')).toBe(true);
    expect(custom.title).toBe('Eigene Farbe wählen');
    button(bg, 'Weiß').click();
    expect(loadSettings().viewBg).toBe('#f3f3f1');
    expect(marked(bg)).toEqual(['Weiß']);
    const input = bg.querySelector('input[type=color]') as HTMLInputElement;
    input.value = '#ff8800';
    input.dispatchEvent(new Event('input'));
    expect(loadSettings().viewBg).toBe('#ff8800');
    expect(onViewBg.mock.calls).toEqual([['#f3f3f1'], ['#ff8800']]);
    expect(custom.classList.contains('on')).toBe(true);
  });

  it('backup choices merge into the stored values and cannot be pressed while backups are off', () => {
    saveSetting('settings', { autosave: { on: true, activeSec: 300, idleSec: 10, extra: 1 } });
    openSettingsDialog();
    const backup = section('Automatische Sicherung');
    button(backup, '30 s').click();
    expect(loadSetting('settings', null)).toMatchObject({ autosave: { on: true, activeSec: 30, idleSec: 10, extra: 1 } });
    button(backup, 'Aus').click();
    expect(loadSettings().autosave).toMatchObject({ on: false, activeSec: 30, idleSec: 10 });
    const timing = [...backup.querySelectorAll('.seg')].slice(1);
    const all = timing.flatMap((g) => [...g.querySelectorAll('button')]);
    expect(all.map((b) => b.textContent)).toEqual(['30 s', '1 min', '2 min', '5 min', '10 min', '10 s', '15 s', '30 s', '1 min']);
    expect(all.every((b) => b.disabled)).toBe(true);
    expect(marked(backup)).toEqual(['Aus', '30 s', '10 s']);
    button(backup, 'An').click();
    expect(all.some((b) => b.disabled)).toBe(false);
  });

  it('choosing the interface already in use stores it and asks nothing', async () => {
    env.tablet = true;
    openSettingsDialog();
    const ui = section('Oberfläche');
    expect(marked(ui)).toEqual(['Tablet / Surface']);
    expect(ui.textContent).toContain('Wie am Handy');
    button(ui, 'Tablet / Surface').click();
    await settle();
    expect(loadSetting('uiMode', null)).toBe('tablet');
    expect(questions()).toHaveLength(0);
  });

  it('choosing the other interface asks; "Beim nächsten Start" keeps the choice, "Jetzt umschalten" restarts', async () => {
    openSettingsDialog({ isDirty: () => false });
    const ui = section('Oberfläche');
    button(ui, 'Tablet / Surface').click();
    await settle();
    expect(loadSetting('uiMode', null)).toBe('tablet');
    expect(marked(ui)).toEqual(['Tablet / Surface']);
    let q = questions()[0];
    expect(q.querySelector('h2')?.textContent).toBe('Tablet-Oberfläche');
    expect(q.querySelector('.dialog-text')?.textContent).toBe('Zum Umschalten startet die Oberfläche neu.');
    expect(button(q, 'Jetzt umschalten').className).toContain('btn-primary');
    button(q, 'Beim nächsten Start').click();
    await settle();
    expect(env.reloadPage).not.toHaveBeenCalled();

    button(ui, 'PC (Leisten, Menüs)').click();
    await settle();
    expect(loadSetting('uiMode', null)).toBe('pc');
    expect(questions()).toHaveLength(0);
    button(ui, 'Tablet / Surface').click();
    await settle();
    q = questions()[0];
    button(q, 'Jetzt umschalten').click();
    await settle();
    expect(env.reloadPage).toHaveBeenCalledTimes(1);
  });

  it('"Jetzt umschalten" restarts only once the open project’s backup is written', async () => {
    const { keepUnsavedWorkWith } = await import('./profiles-page-reload');
    let finish: (ok: boolean) => void = () => undefined;
    keepUnsavedWorkWith(() => new Promise<void>((resolve, reject) => (finish = (ok) => (ok ? resolve() : reject(new Error('voll'))))));
    openSettingsDialog({ isDirty: () => true });
    const ui = section('Oberfläche');
    for (const ok of [false, true]) {
      button(ui, 'Tablet / Surface').click();
      await settle();
      button(questions()[0], 'Jetzt umschalten').click();
      await settle();
      expect(env.reloadPage).not.toHaveBeenCalled();
      finish(ok);
      await settle();
      expect(env.reloadPage).toHaveBeenCalledTimes(ok ? 1 : 0);
    }
    expect(toasts()).toContain('Das hat nicht geklappt: voll');
    keepUnsavedWorkWith(null);
  });

  it('with unsaved changes the switch question warns and its button is a danger button', async () => {
    env.tablet = true;
    openSettingsDialog({ isDirty: () => true });
    button(section('Oberfläche'), 'PC (Leisten, Menüs)').click();
    await settle();
    const q = questions()[0];
    expect(q.querySelector('h2')?.textContent).toBe('PC-Oberfläche');
    expect(q.querySelector('.dialog-text')?.textContent).toBe(
      'Zum Umschalten startet die Oberfläche neu. Achtung: Die Zeichnung hat ungespeicherte Änderungen – vorher speichern!',
    );
    expect(button(q, 'Jetzt umschalten').className).toContain('btn-danger');
  });

  it('on the phone there is no interface section', () => {
    env.android = true;
    openSettingsDialog();
    expect([...dialog().querySelectorAll('h3')].map((h) => h.textContent)).not.toContain('Oberfläche');
  });

  it.each([
    ['Escape', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))],
    ['a press on the overlay', () => document.querySelector('.overlay')!.dispatchEvent(new Event('pointerdown'))],
    ['the close button', () => button(dialog(), 'Schließen').click()],
    ['"Fertig"', () => button(dialog(), 'Fertig').click()],
  ])('closes on %s with a fade of 160 ms', (_, act) => {
    vi.useFakeTimers();
    openSettingsDialog();
    act();
    const overlay = document.querySelector('.overlay')!;
    expect(overlay.classList.contains('closing')).toBe(true);
    vi.advanceTimersByTime(159);
    expect(overlay.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(overlay.isConnected).toBe(false);
  });

  it('a press inside the dialog does not close it', () => {
    openSettingsDialog();
    dialog().dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(document.querySelector('.overlay')!.classList.contains('closing')).toBe(false);
  });

  it('"Profile verwalten …" closes the dialog and opens the profiles, which know of unsaved changes', () => {
    saveSetting('profiles', [{ format: 'quarvel-profil', id: 'p1', name: 'Werkstatt', savedAt: '2026-12-01T00:00:00Z', data: {} }]);
    saveSetting('activeProfile', 'p1');
    openSettingsDialog({ isDirty: () => true });
    expect(section('Profil').textContent).toContain('Werkstatt');
    button(section('Profil'), 'Profile verwalten …').click();
    expect(document.querySelector('.settings-dialog')?.closest('.overlay')?.classList.contains('closing')).toBe(true);
    const profiles = document.querySelector('.profiles')!;
    expect(profiles.querySelector('h2')?.textContent).toBe('Profile');
    button(profiles, 'Laden').click();
    expect(questions()[0].textContent).toContain('Achtung: Die offene Zeichnung hat ungespeicherte Änderungen');
  });

  it('"Info / Lizenzen" closes the dialog and opens the info dialog', () => {
    openSettingsDialog();
    button(section('Info'), 'Info / Lizenzen').click();
    expect(env.openInfoDialog).toHaveBeenCalledWith();
    expect(document.querySelector('.overlay')!.classList.contains('closing')).toBe(true);
  });
});

describe('duration labels', () => {
  it.each([
    [10, '10 s'],
    [30, '30 s'],
    [59, '59 s'],
    [60, '1 min'],
    [120, '2 min'],
    [600, '10 min'],
    [90, '1,5 min'],
  ])('%i seconds read %j', (seconds, label) => {
    expect(durationLabel(seconds)).toBe(label);
  });
});
