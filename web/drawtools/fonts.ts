// The fonts a text can use: five that come with the application (files under
// "/fonts/") and the user's own font files, whose bytes live in the page
// database store "schriften" and whose list is the setting "userFonts".
// Parsed fonts are cached per id for the page's lifetime.
import { parse, type Font, type NameRecord } from 'opentype.js';
import { fontFileLooksSound } from './font-file-check';
import { runStoreRequest } from '../base/page-database';
import { loadSetting, saveSetting } from '../base/page-storage';
import { storageFailedText } from '../base/storage-report';

export interface FontEntry {
  readonly id: string;
  readonly label: string;
  readonly builtin: boolean;
}

export interface BuiltinFont extends FontEntry {
  readonly file: string;
}

export const builtinFonts: readonly BuiltinFont[] = [
  { id: 'sans', label: 'Sans', file: 'DroidSans.ttf', builtin: true },
  { id: 'sans-bold', label: 'Sans fett', file: 'DroidSans-Bold.ttf', builtin: true },
  { id: 'serif', label: 'Serif', file: 'DroidSerif-Regular.ttf', builtin: true },
  { id: 'serif-bold', label: 'Serif fett', file: 'DroidSerif-Bold.ttf', builtin: true },
  { id: 'mono', label: 'Mono', file: 'DroidSansMono.ttf', builtin: true },
];

export const defaultFontId = 'sans';

export const unreadableFontText = 'Diese Datei ist keine lesbare Schrift (.ttf, .otf oder .woff).';
export const missingUserFontText = 'Schrift nicht gefunden.';

/** The user fonts as stored; entries without a string id are ignored. */
export function userFonts(): FontEntry[] {
  const stored = loadSetting<unknown>('userFonts', []);
  if (!Array.isArray(stored)) return [];
  const out: FontEntry[] = [];
  for (const item of stored) {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) continue;
    const rec = item as Record<string, unknown>;
    if (typeof rec.id !== 'string') continue;
    out.push({ id: rec.id, label: typeof rec.label === 'string' ? rec.label : rec.id, builtin: false });
  }
  return out;
}

/** Built-in fonts first (id, label, builtin), then the user fonts in stored order. */
export function fontList(): FontEntry[] {
  return [...builtinFonts.map(({ id, label, builtin }) => ({ id, label, builtin })), ...userFonts()];
}

/** "user-" and the name in lower case, every run of other characters than a–z
 * and 0–9 made one "-". A name with characters outside ASCII (umlauts, CJK,
 * Hangul …) loses them in that form, so two different such names could meet
 * in one id and the second import would overwrite the first font's bytes: these
 * ids get a checksum of the whole name. ASCII names keep the plain form, which
 * texts stored before rely on. */
export function userFontId(name: string): string {
  const plain = 'user-' + name.toLowerCase().replace(/[^a-z0-9]+/g, '-');
  return /^[\x00-\x7f]*$/.test(name) ? plain : `${plain}-${nameChecksum(name.normalize('NFC'))}`;
}

/** FNV-1a over the UTF-16 code units, as eight hex digits. */
function nameChecksum(text: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h.toString(16).padStart(8, '0');
}

/** The id a newly imported font of this name is stored under: the id of a
 * listed font of the same name (the import replaces it), else `userFontId`,
 * made unique against listed fonts of other names whose id it would take. */
function importId(label: string, listed: readonly FontEntry[]): string {
  const same = listed.find((f) => f.label === label);
  if (same) return same.id;
  const base = userFontId(label);
  const taken = new Set(listed.map((f) => f.id));
  if (!taken.has(base)) return base;
  const checked = /-[0-9a-f]{8}$/.test(base) ? base : `${base}-${nameChecksum(label)}`;
  let id = checked;
  for (let n = 2; taken.has(id); n++) id = `${checked}-${n}`;
  return id;
}

/** How fonts reach the page; tests replace it. */
export interface FontIo {
  fetchBuiltin(file: string): Promise<ArrayBuffer | null>;
  readStored(id: string): Promise<ArrayBuffer | null>;
  writeStored(id: string, bytes: ArrayBuffer): Promise<void>;
}

export const pageFontIo: FontIo = {
  async fetchBuiltin(file) {
    const response = await fetch('/fonts/' + file);
    return response.ok ? response.arrayBuffer() : null;
  },
  async readStored(id) {
    const value = await runStoreRequest<unknown>('schriften', 'readonly', (store) => store.get(id));
    if (value instanceof ArrayBuffer) return value;
    if (ArrayBuffer.isView(value)) return copyBuffer(value);
    return null;
  },
  async writeStored(id, bytes) {
    await runStoreRequest('schriften', 'readwrite', (store) => store.put(bytes, id));
  },
};

let io: FontIo = pageFontIo;
const cache = new Map<string, Promise<Font>>();

/** Switches how fonts are read (and forgets every cached font). */
export function setFontIo(next: FontIo): void {
  io = next;
  cache.clear();
}

function copyBuffer(view: ArrayBufferView): ArrayBuffer {
  const out = new ArrayBuffer(view.byteLength);
  new Uint8Array(out).set(new Uint8Array(view.buffer, view.byteOffset, view.byteLength));
  return out;
}

function parseFont(bytes: ArrayBuffer): Font {
  try {
    if (!fontFileLooksSound(new Uint8Array(bytes))) throw new Error(unreadableFontText);
    const font = parse(bytes);
    if (!font || !(font.unitsPerEm > 0)) throw new Error(unreadableFontText);
    return font;
  } catch {
    throw new Error(unreadableFontText);
  }
}

/** Reads and parses the font of an id (not cached). */
export async function loadFontFile(id: string): Promise<Font> {
  const builtin = builtinFonts.find((f) => f.id === id);
  if (builtin) {
    const bytes = await io.fetchBuiltin(builtin.file).catch(() => null);
    if (!bytes) throw new Error(`Schrift „${builtin.label}“ fehlt.`);
    return parseFont(bytes);
  }
  const bytes = await io.readStored(id).catch(() => null);
  if (!bytes) throw new Error(missingUserFontText);
  return parseFont(bytes);
}

function cachedLoad(id: string): Promise<Font> {
  let pending = cache.get(id);
  if (!pending) {
    pending = loadFontFile(id);
    cache.set(id, pending);
    // A failed load is tried again next time.
    pending.catch(() => {
      if (cache.get(id) === pending) cache.delete(id);
    });
  }
  return pending;
}

/** The font of the id; when it cannot be loaded, "sans" and its id (a failing "sans" fails). */
export async function fontFor(id: string): Promise<{ font: Font; id: string }> {
  try {
    return { font: await cachedLoad(id), id };
  } catch (error) {
    if (id === defaultFontId) throw error;
    return { font: await cachedLoad(defaultFontId), id: defaultFontId };
  }
}

/** A name of the font in German, else English, else the first language present. */
function fontName(font: Font, key: 'fullName' | 'fontFamily'): string | null {
  const pick = (rec: unknown): string | null => {
    if (typeof rec !== 'object' || rec === null) return null;
    const r = rec as NameRecord;
    for (const lang of ['de', 'en']) if (typeof r[lang] === 'string' && r[lang].trim()) return r[lang].trim();
    const first = Object.values(r).find((v) => typeof v === 'string' && v.trim());
    return first ? first.trim() : null;
  };
  const names = font.names;
  // Older releases keep the records at the top; newer ones per platform table.
  const direct = pick(names[key]);
  if (direct) return direct;
  for (const platform of ['windows', 'macintosh', 'unicode']) {
    const table = names[platform];
    if (typeof table === 'object' && table !== null) {
      const found = pick((table as Record<string, unknown>)[key]);
      if (found) return found;
    }
  }
  return null;
}

export interface FontFile {
  readonly name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/**
 * Throws `unreadableFontText` unless every glyph's outline can be read with finite points. The
 * font library parses outlines only when a glyph is drawn, so a damaged file passes `parse` and
 * fails later in the text tool; it is refused here instead, at import.
 */
export function checkFontOutlines(font: Font): void {
  try {
    const count = font.glyphs.length;
    if (!(count > 0)) throw new Error(unreadableFontText);
    for (let i = 0; i < count; i++) {
      const glyph = font.glyphs.get(i);
      if (!glyph) throw new Error(unreadableFontText);
      for (const c of glyph.getPath(0, 0, font.unitsPerEm).commands) {
        for (const v of [c.x, c.y, c.x1, c.y1, c.x2, c.y2]) {
          if (v !== undefined && !Number.isFinite(v)) throw new Error(unreadableFontText);
        }
      }
      if (!Number.isFinite(glyph.advanceWidth ?? 0)) throw new Error(unreadableFontText);
    }
  } catch {
    throw new Error(unreadableFontText);
  }
}

/** Parses, stores and lists a user font file; the same name replaces the earlier font. */
export async function importFontFile(file: FontFile): Promise<FontEntry> {
  const bytes = await file.arrayBuffer();
  const font = parseFont(bytes.slice(0));
  checkFontOutlines(font);
  const label = fontName(font, 'fullName') ?? fontName(font, 'fontFamily') ?? file.name.replace(/\.[^.]*$/, '');
  const listed = userFonts();
  const id = importId(label, listed);
  await io.writeStored(id, bytes);
  // Texts in this font must be laid out with the new bytes from now on.
  cache.delete(id);
  const entry: FontEntry = { id, label, builtin: false };
  // A font missing from the list is not offered; the import must not be announced as done.
  if (!saveSetting('userFonts', [...userFonts().filter((f) => f.id !== id), entry])) throw new Error(storageFailedText(`Die Schrift „${label}“`));
  return entry;
}
