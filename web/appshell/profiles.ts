// Profiles: named copies of everything personal the page keeps in its settings storage, so that a user
// can switch between set-ups or carry them to another device. A profile copies the stored values of its
// keys without looking into them; each owner repairs its own value when it reads it.
import { base64ToBytes } from '../base/base64';
import { loadSetting, saveSetting, settingsPrefix, type JsonValue } from '../base/page-storage';
import { runStoreRequest } from '../base/page-database';
import { newId } from '../document/ids';

export const profileFormat = 'quarvel-profil';
export const profileNameMax = 60;
export const defaultProfileName = 'Profil';

/** The settings keys a profile carries, in this order. */
export const profileKeys: readonly string[] = [
  'settings',
  'uiMode',
  'brush',
  'toolPresets',
  'palettes',
  'paletteCustom',
  'paletteCustomGrid',
  'colorFavorites',
  'colorTab',
  'wheel',
  'wheelPalette',
  'templates',
  'illustration',
  'textTool',
  'tools',
  'export',
  'userFonts',
];

export interface ProfileFont {
  readonly id: string;
  /** The font file's bytes in Base64. */
  readonly data: string;
}

export interface UserProfile {
  readonly format: typeof profileFormat;
  readonly version: 1;
  readonly id: string;
  readonly name: string;
  /** ISO time of saving. */
  readonly savedAt: string;
  /** One entry per profile key that had a stored value. */
  readonly data: Readonly<Record<string, JsonValue>>;
  /** Only in exported files. */
  readonly fonts?: readonly ProfileFont[];
}

export const profileSaveFailedText = 'Das Profil konnte nicht gespeichert werden – der Speicher ist voll oder nicht verfügbar.';

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Trimmed, at most 60 characters, "Profil" when nothing is left. */
export function profileName(name: unknown): string {
  const trimmed = typeof name === 'string' ? name.trim().slice(0, profileNameMax) : '';
  return trimmed === '' ? defaultProfileName : trimmed;
}

/** Marker for a stored value that is absent (a stored JSON null is a value). */
const absent = Symbol('absent');

function storedValue(key: string): JsonValue | typeof absent {
  return loadSetting<typeof absent>(key, absent);
}

function removeSetting(key: string): void {
  try {
    localStorage.removeItem(settingsPrefix + key);
  } catch {
    // Without storage there is nothing stored to remove.
  }
}

/** The stored value of each profile key that has one. */
export function collectProfileData(): Record<string, JsonValue> {
  const data: Record<string, JsonValue> = {};
  for (const key of profileKeys) {
    const value = storedValue(key);
    if (value !== absent) data[key] = value;
  }
  return data;
}

/**
 * Stores the profile's value of every key it has and removes the others, so they return to their
 * defaults. Throws when a value could not be stored (storage full), after trying all of them.
 */
export function applyProfileData(data: Readonly<Record<string, JsonValue>>): void {
  let failed = false;
  for (const key of profileKeys) {
    if (Object.prototype.hasOwnProperty.call(data, key)) {
      if (!saveSetting(key, data[key])) failed = true;
    } else {
      removeSetting(key);
    }
  }
  if (failed) throw new Error(profileSaveFailedText);
}

/** The repaired profile of a parsed value, or null when it is no profile at all. */
export function repairProfile(value: unknown): UserProfile | null {
  if (!isRecord(value) || value.format !== profileFormat || !isRecord(value.data)) return null;
  const data: Record<string, JsonValue> = {};
  for (const key of profileKeys) {
    if (Object.prototype.hasOwnProperty.call(value.data, key)) data[key] = value.data[key] as JsonValue;
  }
  const fonts: ProfileFont[] = [];
  if (Array.isArray(value.fonts)) {
    for (const f of value.fonts) {
      if (isRecord(f) && typeof f.id === 'string' && typeof f.data === 'string') fonts.push({ id: f.id, data: f.data });
    }
  }
  const profile: UserProfile = {
    format: profileFormat,
    version: 1,
    id: typeof value.id === 'string' && value.id !== '' ? value.id : newId(),
    name: profileName(value.name),
    savedAt: typeof value.savedAt === 'string' ? value.savedAt : new Date().toISOString(),
    data,
  };
  return fonts.length > 0 ? { ...profile, fonts } : profile;
}

/** The profile in a profile file's text, or null when the text is not one (never throws). */
export function readProfile(text: string): UserProfile | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  return repairProfile(value);
}

function withoutFonts(profile: UserProfile): UserProfile {
  const { fonts: _fonts, ...rest } = profile;
  return rest;
}

/** The stored profiles in order of saving; entries that are no profile are dropped. */
export function loadProfiles(): UserProfile[] {
  const stored = loadSetting('profiles', []);
  if (!Array.isArray(stored)) return [];
  const out: UserProfile[] = [];
  for (const entry of stored) {
    const profile = repairProfile(entry);
    if (profile) out.push(withoutFonts(profile));
  }
  return out;
}

/** The id of the profile loaded or saved last, or null. */
export function activeProfileId(): string | null {
  const id = loadSetting('activeProfile', null);
  return typeof id === 'string' ? id : null;
}

/** The active profile when it is still in the list. */
export function activeProfile(): UserProfile | null {
  const id = activeProfileId();
  return id === null ? null : (loadProfiles().find((p) => p.id === id) ?? null);
}

function storeProfiles(list: readonly UserProfile[]): void {
  if (!saveSetting('profiles', list)) throw new Error(profileSaveFailedText);
}

/**
 * Saves the current settings as a profile. A stored profile with the same name (trimmed, regardless
 * of case) is replaced and keeps its id; the saved profile moves to the end and becomes the active one.
 */
export function saveCurrentAsProfile(name: string): UserProfile {
  const newName = profileName(name);
  const list = loadProfiles();
  const same = list.find((p) => p.name.trim().toLowerCase() === newName.toLowerCase());
  const profile: UserProfile = {
    format: profileFormat,
    version: 1,
    id: same ? same.id : newId(),
    name: newName,
    savedAt: new Date().toISOString(),
    data: collectProfileData(),
  };
  storeProfiles([...list.filter((p) => p.id !== profile.id), profile]);
  saveSetting('activeProfile', profile.id);
  return profile;
}

/** Puts the profile's fonts into the font store; fonts that cannot be stored are left out. */
async function storeProfileFonts(profile: UserProfile): Promise<void> {
  for (const font of profile.fonts ?? []) {
    try {
      const bytes = base64ToBytes(font.data);
      const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      await runStoreRequest('schriften', 'readwrite', (store) => store.put(buffer, font.id));
    } catch {
      // The profile still loads; text in that font falls back to the default font.
    }
  }
}

/** The bytes of a stored font, or null when it cannot be read. */
export async function readStoredFont(id: string): Promise<Uint8Array | null> {
  try {
    const value: unknown = await runStoreRequest<unknown>('schriften', 'readonly', (store) => store.get(id));
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength));
    return null;
  } catch {
    return null;
  }
}

/** The ids of the user fonts that a profile's (or the current) `userFonts` list names, each once. */
export function userFontIdsOf(data: Readonly<Record<string, JsonValue>>): string[] {
  const list = data.userFonts;
  if (!Array.isArray(list)) return [];
  const ids = new Set<string>();
  for (const entry of list) {
    if (isRecord(entry) && typeof entry.id === 'string') ids.add(entry.id);
  }
  return [...ids];
}

export function beforeLoadingName(loading: UserProfile): string {
  return profileName(`Vor dem Laden von „${loading.name}“`);
}

function sameData(a: Readonly<Record<string, JsonValue>>, b: Readonly<Record<string, JsonValue>>): boolean {
  const keys = (d: Readonly<Record<string, JsonValue>>) => profileKeys.filter((k) => Object.prototype.hasOwnProperty.call(d, k));
  const ka = keys(a);
  return ka.length === keys(b).length && ka.every((k) => JSON.stringify(a[k]) === JSON.stringify(b[k]));
}

/**
 * Keeps the current settings as a profile of their own before a load replaces them (a profile
 * without a key resets it to its default, which would lose the tool library, own templates, pens
 * and fonts), unless a stored profile holds exactly these settings already. Throws when the
 * profile cannot be stored, so that the load does not happen.
 */
export function keepCurrentBeforeLoading(loading: UserProfile): UserProfile | null {
  const data = collectProfileData();
  const list = loadProfiles();
  // With nothing stored, everything is at its default, and the load loses nothing.
  if (Object.keys(data).length === 0 || list.some((p) => sameData(p.data, data))) return null;
  const kept: UserProfile = {
    format: profileFormat,
    version: 1,
    id: newId(),
    name: beforeLoadingName(loading),
    savedAt: new Date().toISOString(),
    data,
  };
  storeProfiles([...list, kept]);
  return kept;
}

/** Removes the stored bytes of those fonts that neither the current settings nor any profile name. */
async function dropUnreferencedFonts(candidates: readonly string[]): Promise<void> {
  const referenced = new Set(userFontIdsOf(collectProfileData()));
  for (const p of loadProfiles()) for (const id of userFontIdsOf(p.data)) referenced.add(id);
  for (const id of candidates) {
    if (referenced.has(id)) continue;
    try {
      await runStoreRequest('schriften', 'readwrite', (store) => store.delete(id));
    } catch {
      // Bytes that cannot be removed only take space.
    }
  }
}

/**
 * Makes the profile's settings the current ones and the profile the active one, after keeping the
 * current settings as a profile to go back to. The caller reloads the page afterwards so that every
 * part reads the new settings.
 */
export async function loadProfile(profile: UserProfile): Promise<void> {
  keepCurrentBeforeLoading(profile);
  const fontsBefore = userFontIdsOf(collectProfileData());
  await storeProfileFonts(profile);
  applyProfileData(profile.data);
  saveSetting('activeProfile', profile.id);
  await dropUnreferencedFonts(fontsBefore);
}

/** Keeps a copy of the profile (without fonts) at the end of the list; the active profile stays. */
export async function importProfile(profile: UserProfile): Promise<UserProfile> {
  await storeProfileFonts(profile);
  const copy = withoutFonts(profile);
  storeProfiles([...loadProfiles().filter((p) => p.id !== copy.id), copy]);
  return copy;
}

/**
 * Removes the profile from the list; the current settings stay as they are. The bytes of fonts that
 * only this profile named are removed too.
 */
export async function deleteProfile(id: string): Promise<void> {
  const list = loadProfiles();
  const gone = list.find((p) => p.id === id);
  storeProfiles(list.filter((p) => p.id !== id));
  if (activeProfileId() === id) saveSetting('activeProfile', null);
  if (gone) await dropUnreferencedFonts(userFontIdsOf(gone.data));
}
