// Colour palettes of the tool wheel's colour mode: the built-in base palette,
// the user's grid "Meine Farben", the favourites, and palettes imported from
// files. Everything is read from the settings on every call; nothing is cached.
import { loadSetting, saveSetting } from '../base/page-storage';
import { hslToRgb, normalizeHex, rgbToHex } from './color-math';
import { customPalette, loadCustomGrid } from './palettes-custom-grid';
import { saveUserSetting } from '../base/storage-report';

export type PaletteKind = 'builtin' | 'custom' | 'favorites' | 'imported';

export interface PaletteColor {
  readonly code: string;
  readonly name?: string;
  /** Lower-case "#rrggbb", or "" for an empty custom cell. */
  readonly hex: string;
  /** Custom cell reference "pos:index". */
  readonly ref?: string;
}

export interface PaletteGroup {
  readonly id: string;
  readonly label: string;
  /** Drawn as a full ring. */
  readonly ring?: boolean;
  /** Integer column position. */
  readonly pos?: number;
  readonly colors: readonly PaletteColor[];
}

export interface Palette {
  readonly id: string;
  readonly name: string;
  readonly kind: PaletteKind;
  readonly groups: readonly PaletteGroup[];
}

const hslHex = (h: number, s: number, l: number): string => rgbToHex(hslToRgb({ h: ((h % 360) + 360) % 360, s, l }));

const grayRings: readonly (readonly [string, string, number, number])[] = [
  ['N', 'Neutralgrau', 0, 0],
  ['C', 'Kühlgrau', 212, 0.12],
  ['W', 'Warmgrau', 32, 0.14],
];

const hueFamilies: readonly (readonly [string, string, number])[] = [
  ['R', 'Rot', 355],
  ['YR', 'Gelbrot', 22],
  ['Y', 'Gelb', 50],
  ['YG', 'Gelbgrün', 78],
  ['G', 'Grün', 135],
  ['BG', 'Blaugrün', 172],
  ['B', 'Blau', 202],
  ['BV', 'Blauviolett', 235],
  ['V', 'Violett', 272],
  ['RV', 'Rotviolett', 322],
  ['E', 'Erde', 26],
];

const familySaturation = [0.9, 0.62, 0.4, 0.22];
const earthSaturation = [0.5, 0.36, 0.25, 0.15];

function buildBasePalette(): Palette {
  const groups: PaletteGroup[] = [];
  for (const [id, label, hue, saturation] of grayRings) {
    const colors: PaletteColor[] = [];
    for (let a = 0; a <= 10; a++) colors.push({ code: `${id}${a}`, name: `${label} ${a}`, hex: hslHex(hue, saturation, 0.96 - 0.084 * a) });
    groups.push({ id, label, ring: true, colors });
  }
  for (const [code, name, hue] of hueFamilies) {
    const earth = code === 'E';
    for (let i = 0; i < 4; i++) {
      const saturation = (earth ? earthSaturation : familySaturation)[i];
      const h = earth ? 18 + 6 * i : hue;
      const colors: PaletteColor[] = [];
      for (let r = 0; r < 10; r++) colors.push({ code: `${code}-${i}${r}`, name, hex: hslHex(h, saturation, 0.93 - 0.068 * r) });
      groups.push({ id: `${code}${i}`, label: `${name} ${i}`, colors });
    }
  }
  return { id: 'base', name: 'Grundpalette', kind: 'builtin', groups };
}

/** The built-in palette of 473 colours: three grey rings and eleven hue families of four columns. */
export const basePalette: Palette = buildBasePalette();

const favoritesPerGroup = 8;

/** The valid favourites in groups of 8 (F, F~1, …), coded ★1, ★2 … over all of them. */
export function favoritesPalette(favorites: readonly string[]): Palette {
  const colors = favorites.map((c) => normalizeHex(c)).filter((c): c is string => c !== null);
  const groups: PaletteGroup[] = [];
  for (let start = 0; start < colors.length; start += favoritesPerGroup) {
    const n = start / favoritesPerGroup;
    groups.push({
      id: n === 0 ? 'F' : `F~${n}`,
      label: 'Favoriten',
      colors: colors.slice(start, start + favoritesPerGroup).map((hex, k) => ({ code: `★${start + k + 1}`, hex })),
    });
  }
  return { id: 'favorites', name: 'Favoriten', kind: 'favorites', groups };
}

const importedSetting = 'palettes';
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function readColor(v: unknown): PaletteColor | null {
  if (!isObject(v) || typeof v.hex !== 'string') return null;
  const hex = normalizeHex(v.hex);
  if (!hex) return null;
  const code = typeof v.code === 'string' ? v.code : '';
  return typeof v.name === 'string' ? { code, name: v.name, hex } : { code, hex };
}

function readGroup(v: unknown, index: number): PaletteGroup | null {
  if (!isObject(v) || !Array.isArray(v.colors)) return null;
  const colors = v.colors.map(readColor).filter((c): c is PaletteColor => c !== null);
  const label = typeof v.label === 'string' ? v.label : '';
  const id = typeof v.id === 'string' ? v.id : `g${index}`;
  const pos = typeof v.pos === 'number' && Number.isInteger(v.pos) ? v.pos : undefined;
  return { id, label, ...(v.ring === true ? { ring: true } : {}), ...(pos !== undefined ? { pos } : {}), colors };
}

/**
 * The stored imported palettes: entries that are objects with a text name and a
 * list of groups. Inside them, groups without a colour list and colours without
 * a valid hex are left out, so a damaged entry cannot break the fan.
 */
export function loadImportedPalettes(): Palette[] {
  const stored = loadSetting<unknown>(importedSetting, []);
  if (!Array.isArray(stored)) return [];
  const out: Palette[] = [];
  stored.forEach((entry, index) => {
    if (!isObject(entry) || typeof entry.name !== 'string' || !Array.isArray(entry.groups)) return;
    const groups = entry.groups.map(readGroup).filter((g): g is PaletteGroup => g !== null);
    out.push({ id: typeof entry.id === 'string' ? entry.id : `imp-${index}`, name: entry.name, kind: 'imported', groups });
  });
  return out;
}

/** Replaces the stored palette of the same id, else appends it; false when the storage refused it. */
export function saveImportedPalette(palette: Palette): boolean {
  const list = loadImportedPalettes();
  const at = list.findIndex((p) => p.id === palette.id);
  return saveSetting(importedSetting, at < 0 ? [...list, palette] : list.map((p, i) => (i === at ? palette : p)));
}

export function deleteImportedPalette(id: string): void {
  const list = loadImportedPalettes();
  if (list.some((p) => p.id === id)) saveUserSetting(importedSetting, list.filter((p) => p.id !== id), 'Die Liste der Paletten');
}

/** Base palette, "Meine Farben", the favourites (only when there are any) and the imported palettes in stored order. */
export function listPalettes(favorites: readonly string[]): Palette[] {
  const fav = favoritesPalette(favorites);
  return [basePalette, customPalette(loadCustomGrid()), ...(fav.groups.length ? [fav] : []), ...loadImportedPalettes()];
}
