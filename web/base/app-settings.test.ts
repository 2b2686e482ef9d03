// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { applyTheme, defaultSettings, loadSettings, saveSettings } from './app-settings';

const store = (value: unknown) => localStorage.setItem('pramo.cad.settings', JSON.stringify(value));

afterEach(() => localStorage.clear());

describe('loadSettings repairs what is stored', () => {
  it('gives the defaults when nothing, or something that is not a record, is stored', () => {
    expect(loadSettings()).toEqual(defaultSettings);
    store([1, 2, 3]);
    expect(loadSettings()).toEqual(defaultSettings);
    localStorage.setItem('pramo.cad.settings', 'not json');
    expect(loadSettings()).toEqual(defaultSettings);
  });

  it('a record whose only field is a theme named blue loads as dark with every other default', () => {
    store({ theme: 'blue' });
    expect(loadSettings()).toEqual(defaultSettings);
  });

  it.each([
    [{ defaultUnit: 'inch' }, { defaultUnit: 'mm' }],
    [{ defaultUnit: 'cm' }, { defaultUnit: 'cm' }],
    [{ viewBg: '#ABCDEF' }, { viewBg: '#ABCDEF' }],
    [{ viewBg: '#abc' }, { viewBg: '#101114' }],
    [{ viewBg: 17 }, { viewBg: '#101114' }],
    [{ details: 0, objectInfo: false }, { details: true, objectInfo: false }],
    [{ objectInfoRef: 'max' }, { objectInfoRef: 'min' }],
    [{ objectInfoRef: 'center' }, { objectInfoRef: 'center' }],
    [{ panelOpen: 'yes' }, { panelOpen: true }],
    [{ panelOpen: false }, { panelOpen: false }],
    [{ lastTemplateId: { id: 1 } }, { lastTemplateId: null }],
  ])('%j loads with %j', (stored, expected) => {
    store(stored);
    expect(loadSettings()).toMatchObject(expected);
  });

  it('keeps unknown fields', () => {
    store({ futureFlag: 3 });
    expect(loadSettings()).toMatchObject({ futureFlag: 3 });
  });

  it('repairs the snap record field by field', () => {
    store({ snap: { kinds: { mid: false, near: 'yes', bogus: true }, radius: 'mittel', endAlways: false } });
    const { snap } = loadSettings();
    expect(snap.enabled).toBe(true);
    expect(snap.kinds).toEqual({ ...defaultSettings.snap.kinds, mid: false });
    expect(snap).toMatchObject({ radius: 'mittel', endAlways: false });
    store({ snap: 'broken' });
    expect(loadSettings().snap).toEqual(defaultSettings.snap);
  });

  it.each([
    [{ activeSec: 5 }, { on: true, activeSec: 60, idleSec: 15 }],
    [{ idleSec: 5 }, { on: true, activeSec: 60, idleSec: 5 }],
    [{ on: false, activeSec: 'many', idleSec: null }, { on: false, activeSec: 60, idleSec: 15 }],
    [{ activeSec: 120, idleSec: 4.9 }, { on: true, activeSec: 120, idleSec: 15 }],
  ])('autosave %j loads as %j', (autosave, expected) => {
    store({ autosave });
    expect(loadSettings().autosave).toEqual(expected);
  });
});

describe('saveSettings', () => {
  it('merges the patch over the stored record, replacing a patched sub-record whole', () => {
    store({ theme: 'light', snap: { enabled: false, kinds: { grid: false } } });
    saveSettings({ viewBg: '#4a4d53', autosave: { on: false, activeSec: 30, idleSec: 10 } });
    const s = loadSettings();
    expect(s).toMatchObject({ theme: 'light', viewBg: '#4a4d53', autosave: { on: false, activeSec: 30, idleSec: 10 } });
    expect(s.snap.enabled).toBe(false);
    expect(s.snap.kinds.grid).toBe(false);
  });
});

describe('applyTheme', () => {
  it('sets the root attribute from the argument or the stored theme', () => {
    applyTheme('light');
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    store({ theme: 'dark' });
    applyTheme();
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });
});
