// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryIndexedDb } from '../base/testing/memory-indexed-db';
import { loadSetting, saveSetting } from '../base/page-storage';
import { exportProfileBytes, profileFileName } from './profile-file';
import {
  activeProfileId,
  applyProfileData,
  collectProfileData,
  deleteProfile,
  importProfile,
  loadProfile,
  loadProfiles,
  profileKeys,
  profileSaveFailedText,
  readProfile,
  saveCurrentAsProfile,
  type UserProfile,
} from './profiles';

let idb: MemoryIndexedDb;
const fontBytes = new Uint8Array([0, 1, 2, 250, 255]);

beforeEach(() => {
  localStorage.clear();
  idb = new MemoryIndexedDb();
  vi.stubGlobal('indexedDB', idb);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

const file = (value: unknown) => JSON.stringify(value);
const schriften = () => idb.storeContents('pramo-cad', 'schriften');

describe('reading a profile file', () => {
  it.each([
    ['text that is not JSON', '{"format": "quarvel-profil",'],
    ['a list', file([{ format: 'quarvel-profil', data: {} }])],
    ['another tag', file({ format: 'pramo-cad-projekt', version: 1, data: {} })],
    ['no tag', file({ version: 1, data: {} })],
    ['data that is a list', file({ format: 'quarvel-profil', data: [] })],
    ['data missing', file({ format: 'quarvel-profil' })],
    ['plain text', '"quarvel-profil"'],
  ])('refuses %s', (_, text) => {
    expect(readProfile(text)).toBeNull();
  });

  it('accepts any version of the right tag and repairs the rest', () => {
    const profile = readProfile(
      file({
        format: 'quarvel-profil',
        version: 7,
        id: 42,
        name: `  ${'x'.repeat(80)}  `,
        savedAt: null,
        data: { theme: 'dark', settings: { theme: 'light' }, palettes: null, profiles: [] },
        fonts: [{ id: 'f1', data: 'AAEC' }, { id: 2, data: 'AAEC' }, { id: 'f3' }, 'f4'],
      }),
    )!;
    expect(profile.format).toBe('quarvel-profil');
    expect(profile.version).toBe(1);
    expect(profile.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(profile.name).toBe('x'.repeat(60));
    expect(Number.isNaN(Date.parse(profile.savedAt))).toBe(false);
    // Only profile keys survive; a stored null is a value of its own.
    expect(profile.data).toEqual({ settings: { theme: 'light' }, palettes: null });
    expect(profile.fonts).toEqual([{ id: 'f1', data: 'AAEC' }]);
  });

  it.each([
    ['', 'Profil'],
    ['   ', 'Profil'],
    [17, 'Profil'],
    ['  Werkstatt ', 'Werkstatt'],
  ])('the name %j becomes %j', (name, expected) => {
    expect(readProfile(file({ format: 'quarvel-profil', name, data: {} }))?.name).toBe(expected);
  });

  it('leaves the fonts out when none is usable', () => {
    const profile = readProfile(file({ format: 'quarvel-profil', data: {}, fonts: [{ id: 'a' }] }))!;
    expect('fonts' in profile).toBe(false);
  });
});

describe('profile data', () => {
  it('collects exactly the stored profile keys, in order, and leaves other settings alone', () => {
    saveSetting('tools', [{ id: 't1' }]);
    saveSetting('settings', { theme: 'light' });
    saveSetting('recent', ['not personal']);
    saveSetting('colorTab', null);
    expect(Object.keys(collectProfileData())).toEqual(['settings', 'colorTab', 'tools']);
    expect(profileKeys).toHaveLength(17);
  });

  it('loading data without palettes resets the stored palettes to their defaults', () => {
    saveSetting('palettes', [{ name: 'Meine' }]);
    saveSetting('recent', ['bleibt']);
    applyProfileData({ settings: { theme: 'light' } });
    expect(localStorage.getItem('pramo.cad.palettes')).toBeNull();
    expect(loadSetting('settings', null)).toEqual({ theme: 'light' });
    expect(loadSetting('recent', null)).toEqual(['bleibt']);
  });
});

describe('stored profiles', () => {
  it('saving under a name equal apart from spaces and case replaces that profile and moves it to the end', () => {
    saveSetting('settings', { theme: 'dark' });
    const first = saveCurrentAsProfile('Werkstatt');
    const other = saveCurrentAsProfile('Büro');
    saveSetting('settings', { theme: 'light' });
    const again = saveCurrentAsProfile('  wERKSTATT ');
    expect(again.id).toBe(first.id);
    expect(again.name).toBe('wERKSTATT');
    expect(loadProfiles().map((p) => [p.id, p.name])).toEqual([
      [other.id, 'Büro'],
      [first.id, 'wERKSTATT'],
    ]);
    expect(loadProfiles()[1].data.settings).toEqual({ theme: 'light' });
    expect(activeProfileId()).toBe(first.id);
  });

  it('a name of 80 characters is cut to 60, an empty one becomes "Profil"', () => {
    expect(saveCurrentAsProfile('a'.repeat(80)).name).toBe('a'.repeat(60));
    expect(saveCurrentAsProfile('   ').name).toBe('Profil');
  });

  it('drops stored entries that are no profile', () => {
    const good = { format: 'quarvel-profil', version: 1, id: 'p1', name: 'Gut', savedAt: '2026-01-01T00:00:00Z', data: {} };
    saveSetting('profiles', [good, { format: 'x', data: {} }, 'kaputt', null, { ...good, id: 'p2', fonts: [{ id: 'f', data: 'AA==' }] }]);
    const list = loadProfiles();
    expect(list.map((p) => p.id)).toEqual(['p1', 'p2']);
    expect('fonts' in list[1]).toBe(false);
    saveSetting('profiles', { not: 'a list' });
    expect(loadProfiles()).toEqual([]);
  });

  it('deleting the active profile clears the mark and keeps the current settings', async () => {
    saveSetting('settings', { theme: 'light' });
    const a = saveCurrentAsProfile('A');
    const b = saveCurrentAsProfile('B');
    await deleteProfile(a.id);
    expect(activeProfileId()).toBe(b.id);
    await deleteProfile(b.id);
    expect(activeProfileId()).toBeNull();
    expect(loadProfiles()).toEqual([]);
    expect(loadSetting('settings', null)).toEqual({ theme: 'light' });
  });

  it('a full storage is reported, not taken for a saved profile', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => null,
      removeItem: () => undefined,
      setItem: () => {
        throw new DOMException('full', 'QuotaExceededError');
      },
    });
    expect(() => saveCurrentAsProfile('Voll')).toThrow(profileSaveFailedText);
  });
});

describe('profile files and fonts', () => {
  async function storeFont(id: string, bytes: Uint8Array) {
    idb.seed('pramo-cad', 3, { schriften: { [id]: bytes.buffer.slice(0) } });
  }

  it('an exported file carries the user fonts as Base64; the copy kept in the settings does not', async () => {
    await storeFont('font-eigen', fontBytes);
    saveSetting('userFonts', [{ id: 'font-eigen', label: 'Eigen' }, { id: 'font-weg', label: 'Verloren' }, 'kaputt', { id: 'font-eigen' }]);
    const saved = saveCurrentAsProfile('Mit Schrift');
    const text = new TextDecoder().decode(await exportProfileBytes(saved));
    expect(text.startsWith('{\n "format": "quarvel-profil",\n "version": 1,')).toBe(true);
    const read = readProfile(text)!;
    // The unreadable font is left out, a font named twice is carried once.
    expect(read.fonts).toEqual([{ id: 'font-eigen', data: 'AAEC+v8=' }]);
    expect(JSON.stringify(loadSetting('profiles', null))).not.toContain('fonts');
  });

  it('a profile without user fonts is exported without a fonts list', async () => {
    const saved = saveCurrentAsProfile('Ohne');
    expect(readProfile(new TextDecoder().decode(await exportProfileBytes(saved)))).toEqual(saved);
  });

  it('importing stores the fonts and a copy without them, replacing the same id, and keeps the active profile', async () => {
    const mine = saveCurrentAsProfile('Meins');
    const incoming: UserProfile = {
      ...readProfile(file({ format: 'quarvel-profil', id: 'fremd', name: 'Fremd', data: { tools: [1] } }))!,
      fonts: [
        { id: 'font-a', data: 'AAEC+v8=' },
        { id: 'font-b', data: '***kein base64***' },
      ],
    };
    await importProfile({ ...incoming, name: 'Alt' });
    const copy = await importProfile(incoming);
    expect('fonts' in copy).toBe(false);
    expect(loadProfiles().map((p) => p.name)).toEqual(['Meins', 'Fremd']);
    expect(activeProfileId()).toBe(mine.id);
    expect(new Uint8Array(schriften()!.get('font-a') as ArrayBuffer)).toEqual(fontBytes);
    expect(schriften()!.has('font-b')).toBe(false);
  });

  it('loading stores the fonts, applies the data and marks the profile active', async () => {
    saveSetting('palettes', ['alt']);
    const profile = { ...readProfile(file({ format: 'quarvel-profil', id: 'p9', name: 'Neu', data: { uiMode: 'tablet' } }))!, fonts: [{ id: 'font-a', data: 'AAEC+v8=' }] };
    await loadProfile(profile);
    expect(loadSetting('uiMode', null)).toBe('tablet');
    expect(localStorage.getItem('pramo.cad.palettes')).toBeNull();
    expect(activeProfileId()).toBe('p9');
    expect(schriften()!.has('font-a')).toBe(true);
  });

  it('loading keeps the settings it replaces as a profile to go back to, once for the same settings', async () => {
    const tools = [{ id: 't1', name: 'Schaftfräser 6 mm' }];
    saveSetting('tools', tools);
    saveSetting('templates', [{ id: 'eigen', name: 'Platte' }]);
    const old = readProfile(file({ format: 'quarvel-profil', id: 'alt', name: 'Von früher', data: { settings: { theme: 'light' } } }))!;
    saveSetting('profiles', [old]);
    await loadProfile(old);
    expect(localStorage.getItem('pramo.cad.tools')).toBeNull();
    const kept = loadProfiles().find((p) => p.name === 'Vor dem Laden von „Von früher“')!;
    expect(kept.data).toEqual({ tools, templates: [{ id: 'eigen', name: 'Platte' }] });
    expect(activeProfileId()).toBe('alt');
    // The settings now are those of a stored profile: loading again keeps nothing new.
    await loadProfile(old);
    expect(loadProfiles()).toHaveLength(2);
    await loadProfile(kept);
    expect(loadSetting('tools', null)).toEqual(tools);
    expect(loadProfiles()).toHaveLength(2);
  });

  it('a load whose settings cannot be kept first changes nothing', async () => {
    saveSetting('tools', [{ id: 't1' }]);
    const { fillLocalStorage } = await import('../base/testing/full-local-storage');
    fillLocalStorage();
    const other = readProfile(file({ format: 'quarvel-profil', id: 'x', name: 'X', data: {} }))!;
    await expect(loadProfile(other)).rejects.toThrow(profileSaveFailedText);
    expect(loadSetting('tools', null)).toEqual([{ id: 't1' }]);
    expect(activeProfileId()).toBeNull();
  });

  it('font bytes go only when no profile and not the current settings name the font', async () => {
    idb.seed('pramo-cad', 3, { schriften: { 'font-a': fontBytes.buffer.slice(0), 'font-b': fontBytes.buffer.slice(0) } });
    saveSetting('userFonts', [{ id: 'font-b', label: 'B' }]);
    const withB = saveCurrentAsProfile('Mit B');
    saveSetting('userFonts', [{ id: 'font-a', label: 'A' }, { id: 'font-b', label: 'B' }]);
    const bare = readProfile(file({ format: 'quarvel-profil', id: 'leer', name: 'Leer', data: { colorTab: 'rgb' } }))!;
    await loadProfile(bare);
    expect([schriften()!.has('font-a'), schriften()!.has('font-b')]).toEqual([true, true]);
    const kept = loadProfiles().find((p) => p.name === 'Vor dem Laden von „Leer“')!;
    await deleteProfile(kept.id);
    expect([schriften()!.has('font-a'), schriften()!.has('font-b')]).toEqual([false, true]);
    await deleteProfile(withB.id);
    expect(schriften()!.has('font-b')).toBe(false);
  });

  it('a font store that fails does not stop the profile from loading', async () => {
    idb.failTransactions = new DOMException('Quota', 'QuotaExceededError');
    const profile = { ...readProfile(file({ format: 'quarvel-profil', id: 'p1', data: { colorTab: 'rad' } }))!, fonts: [{ id: 'f', data: 'AA==' }] };
    await loadProfile(profile);
    expect(loadSetting('colorTab', null)).toBe('rad');
  });
});

describe('profile file name', () => {
  it.each([
    ['Werkstatt 2', 'Quarvel-Profil-Werkstatt 2.json'],
    ['Büro_alt-neu', 'Quarvel-Profil-Büro_alt-neu.json'],
    ['../../etc/passwd', 'Quarvel-Profil-etcpasswd.json'],
    [' a/b:c*? ', 'Quarvel-Profil-abc.json'],
    ['„“!?', 'Quarvel-Profil-Profil.json'],
  ])('%j gives %j', (name, expected) => {
    expect(profileFileName(name)).toBe(expected);
  });
});
