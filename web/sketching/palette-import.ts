// Reading palette files: GIMP palettes, JSON, and line lists (CSV, TSV,
// semicolon lists, plain text). The reader keeps what it can use, counts the
// lines or entries it had to skip, and fails only when no colour is left.
import type { Palette, PaletteColor, PaletteGroup } from './palettes';

/** A failure of the import whose message is shown to the user unchanged. */
export class PaletteImportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'PaletteImportError';
  }
}

export interface PaletteReading {
  readonly palette: Palette;
  /** Lines (or JSON entries) that held something but no usable colour. */
  readonly skipped: number;
}

const noColorsMessage = 'In der Datei wurden keine Farben gefunden (erwartet: GPL, CSV mit Hex-Werten oder JSON).';
const unreadableJsonMessage = 'Die JSON-Datei ist nicht lesbar.';
const groupSize = 12;

/** "#rrggbb" in lower case from six or three hex digits with or without "#"; null otherwise. */
export function paletteHex(text: string): string | null {
  const t = text.trim().replace(/^#/, '');
  if (/^[0-9a-f]{6}$/i.test(t)) return `#${t.toLowerCase()}`;
  if (/^[0-9a-f]{3}$/i.test(t)) return `#${[...t.toLowerCase()].map((c) => c + c).join('')}`;
  return null;
}

interface Found {
  name: string | null;
  colors: PaletteColor[];
  skipped: number;
}

const channelHex = (digits: string): string => Math.min(255, Number(digits)).toString(16).padStart(2, '0');

function readGimp(text: string): Found {
  const found: Found = { name: null, colors: [], skipped: 0 };
  for (const raw of text.split(/\r\n|\r|\n/).slice(1)) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#') || /^columns:/i.test(line)) continue;
    const named = /^name:(.*)$/i.exec(line);
    if (named) {
      if (named[1].trim()) found.name = named[1].trim();
      continue;
    }
    const m = /^(\d{1,3})\s+(\d{1,3})\s+(\d{1,3})(?:\s+(.*))?$/.exec(line);
    if (!m) {
      found.skipped++;
      continue;
    }
    const hex = `#${channelHex(m[1])}${channelHex(m[2])}${channelHex(m[3])}`;
    const rest = (m[4] ?? '').trim();
    // "RAL3020 Verkehrsrot": a code with a digit in it, then the colour's name.
    const split = /^(\S*\d\S*)\s+(.+)$/.exec(rest);
    if (split) found.colors.push({ code: split[1], name: split[2], hex });
    else found.colors.push({ code: rest || String(found.colors.length + 1), hex });
  }
  return found;
}

function readJson(text: string): Found {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new PaletteImportError(unreadableJsonMessage);
  }
  const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
  const entries: unknown[] = Array.isArray(value) ? value : isObject(value) && Array.isArray(value.colors) ? value.colors : [];
  const found: Found = {
    name: isObject(value) && typeof value.name === 'string' && value.name.trim() ? value.name.trim() : null,
    colors: [],
    skipped: 0,
  };
  for (const entry of entries) {
    const hex = isObject(entry) && typeof entry.hex === 'string' ? paletteHex(entry.hex) : null;
    if (!isObject(entry) || !hex) {
      found.skipped++;
      continue;
    }
    const code = typeof entry.code === 'string' && entry.code !== '' ? entry.code : String(found.colors.length + 1);
    found.colors.push(typeof entry.name === 'string' ? { code, name: entry.name, hex } : { code, hex });
  }
  return found;
}

/** A line split at semicolons, tabs and commas outside double quotes; fields trimmed and unquoted. */
export function splitPaletteLine(line: string): string[] {
  const fields: string[] = [];
  let field = '';
  let quoted = false;
  for (const ch of line) {
    if (ch === '"') quoted = !quoted;
    if (!quoted && (ch === ';' || ch === '\t' || ch === ',')) {
      fields.push(field);
      field = '';
    } else field += ch;
  }
  fields.push(field);
  return fields.map((f) => {
    const t = f.trim();
    return t.length >= 2 && t.startsWith('"') && t.endsWith('"') ? t.slice(1, -1) : t;
  });
}

function readLines(text: string): Found {
  const found: Found = { name: null, colors: [], skipped: 0 };
  for (const line of text.split(/\r\n|\r|\n/)) {
    if (line.trim() === '') continue;
    const fields = splitPaletteLine(line);
    let at = fields.findIndex((f) => f.startsWith('#') && paletteHex(f) !== null);
    if (at < 0) at = fields.findIndex((f) => /^[0-9a-f]{6}$/i.test(f));
    if (at < 0) {
      found.skipped++;
      continue;
    }
    const hex = paletteHex(fields[at]) as string;
    const others = fields.filter((f, i) => i !== at && f !== '');
    const code = others[0] ?? String(found.colors.length + 1);
    found.colors.push(others[1] !== undefined ? { code, name: others[1], hex } : { code, hex });
  }
  return found;
}

/** The group key of a code: its leading letters in upper case, "#" when it does not start with a letter. */
export function groupKey(code: string): string {
  const m = /^\s*([A-Za-zÄÖÜäöü]+)/.exec(code);
  return m ? m[1].toUpperCase() : '#';
}

/** Colours grouped by code key in order of first appearance, each key split into groups of 12 (K, K~1, …). */
function groupColors(colors: readonly PaletteColor[]): PaletteGroup[] {
  const byKey = new Map<string, PaletteColor[]>();
  for (const c of colors) {
    const key = groupKey(c.code);
    const list = byKey.get(key);
    if (list) list.push(c);
    else byKey.set(key, [c]);
  }
  const groups: PaletteGroup[] = [];
  for (const [key, list] of byKey) {
    for (let start = 0; start < list.length; start += groupSize) {
      const n = start / groupSize;
      groups.push({ id: n === 0 ? key : `${key}~${n}`, label: key, colors: list.slice(start, start + groupSize) });
    }
  }
  return groups;
}

function defaultName(fileName: string): string {
  const base = fileName.split(/[\\/]/).pop() ?? '';
  const dot = base.lastIndexOf('.');
  const stem = (dot > 0 ? base.slice(0, dot) : dot === 0 ? '' : base).trim();
  return stem || 'Palette';
}

/** Reads a palette file's text; throws `PaletteImportError` when it holds no colour. */
export function readPaletteFile(text: string, fileName: string, now: number = Date.now()): PaletteReading {
  const body = text.replace(/^\uFEFF/, '');
  const head = body.trimStart();
  const found = /^gimp palette/i.test(head) ? readGimp(head) : head.startsWith('[') || head.startsWith('{') ? readJson(head) : readLines(body);
  if (!found.colors.length) throw new PaletteImportError(noColorsMessage);
  return {
    palette: { id: `imp-${now.toString(36)}`, name: found.name ?? defaultName(fileName), kind: 'imported', groups: groupColors(found.colors) },
    skipped: found.skipped,
  };
}

/** The imported palette of a file's text; throws `PaletteImportError` when it holds no colour. */
export function parsePaletteFile(text: string, fileName: string): Palette {
  return readPaletteFile(text, fileName).palette;
}
