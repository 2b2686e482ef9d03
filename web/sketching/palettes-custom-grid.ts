// "Meine Farben": the user's own grid of colour columns around the wheel.
// Columns have an integer position (0 at the top, negative to the left) and up
// to 12 cells each; a cell is a lower-case hex or "" when empty. The grid is
// never empty, and every change stores the whole grid at once.
import { loadSetting } from '../base/page-storage';
import { normalizeHex } from './color-math';
import type { Palette, PaletteColor } from './palettes';
import { saveUserSetting } from '../base/storage-report';

export interface CustomPaletteColumn {
  readonly pos: number;
  readonly cells: readonly string[];
}

export const maxCustomColumns = 32;
export const maxCustomCells = 12;
const gridSetting = 'paletteCustomGrid';
/** The flat list of own colours that older versions kept. */
const flatSetting = 'paletteCustom';
const flatColumnCells = 4;

const minimumGrid = (): CustomPaletteColumn[] => [{ pos: 0, cells: [''] }];
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const cellOf = (v: unknown): string => (typeof v === 'string' ? normalizeHex(v) ?? '' : '');

function readPos(v: unknown): number {
  const n = typeof v === 'number' || typeof v === 'string' ? Number(v) : NaN;
  return Number.isFinite(n) ? Math.round(n) : 0;
}

/** A stored grid, or null when nothing usable is in it. */
function readGrid(stored: unknown): CustomPaletteColumn[] | null {
  if (!Array.isArray(stored) || stored.length === 0) return null;
  const columns: CustomPaletteColumn[] = [];
  for (const entry of stored) {
    if (!isObject(entry) || !Array.isArray(entry.cells)) continue;
    const cells = entry.cells.slice(0, maxCustomCells).map(cellOf);
    if (cells.length) columns.push({ pos: readPos(entry.pos), cells });
  }
  columns.sort((a, b) => a.pos - b.pos);
  return columns.length ? columns.slice(0, maxCustomColumns) : null;
}

/** The older flat list as columns of four, centred on position 0. */
function readFlatList(stored: unknown): CustomPaletteColumn[] | null {
  if (!Array.isArray(stored)) return null;
  const colors = stored.map((c) => (typeof c === 'string' ? normalizeHex(c) : null)).filter((c): c is string => c !== null);
  if (!colors.length) return null;
  const count = Math.ceil(colors.length / flatColumnCells);
  const shift = Math.floor(count / 2);
  const columns: CustomPaletteColumn[] = [];
  for (let j = 0; j < count; j++) {
    columns.push({ pos: j - shift, cells: colors.slice(j * flatColumnCells, (j + 1) * flatColumnCells) });
  }
  return columns.slice(0, maxCustomColumns);
}

export function loadCustomGrid(): CustomPaletteColumn[] {
  return readGrid(loadSetting<unknown>(gridSetting, null)) ?? readFlatList(loadSetting<unknown>(flatSetting, null)) ?? minimumGrid();
}

function saveGrid(grid: readonly CustomPaletteColumn[]): void {
  saveUserSetting(gridSetting, grid.length ? grid : minimumGrid(), '„Meine Farben“');
}

function changeColumn(pos: number, change: (cells: readonly string[]) => readonly string[] | null): boolean {
  const grid = loadCustomGrid();
  const at = grid.findIndex((c) => c.pos === pos);
  if (at < 0) return false;
  const cells = change(grid[at].cells);
  if (cells === null) return false;
  saveGrid(cells.length ? grid.map((c, i) => (i === at ? { pos, cells } : c)) : grid.filter((_, i) => i !== at));
  return true;
}

/** Sets a cell; an invalid hex empties it, an index outside the column does nothing. */
export function setCustomCell(pos: number, index: number, hex: string): void {
  changeColumn(pos, (cells) =>
    Number.isInteger(index) && index >= 0 && index < cells.length ? cells.map((c, i) => (i === index ? cellOf(hex) : c)) : null,
  );
}

/** Appends an empty cell; false when the column is full (or missing). */
export function addCustomCell(pos: number): boolean {
  return changeColumn(pos, (cells) => (cells.length >= maxCustomCells ? null : [...cells, '']));
}

/** A new column of one empty cell left (side < 0) or right of the others; its pos, or null at 32 columns. */
export function addCustomColumn(side: number): number | null {
  const grid = loadCustomGrid();
  if (grid.length >= maxCustomColumns) return null;
  const pos = side < 0 ? grid[0].pos - 1 : grid[grid.length - 1].pos + 1;
  const column = { pos, cells: [''] };
  saveGrid(side < 0 ? [column, ...grid] : [...grid, column]);
  return pos;
}

/** Removes a cell; a column left empty goes, and an empty grid becomes the minimum grid. */
export function removeCustomCell(pos: number, index: number): void {
  changeColumn(pos, (cells) => (index >= 0 && index < cells.length ? cells.filter((_, i) => i !== index) : null));
}

/**
 * Puts a colour into the first empty cell in column order, else appends it to the
 * first column with room, else starts a new column on the right; false when the
 * grid is full or the colour is not a valid hex.
 */
export function putCustomColor(hex: string): boolean {
  const color = normalizeHex(hex);
  if (!color) return false;
  const grid = loadCustomGrid();
  for (let c = 0; c < grid.length; c++) {
    const i = grid[c].cells.indexOf('');
    if (i >= 0) {
      saveGrid(grid.map((col, k) => (k === c ? { pos: col.pos, cells: col.cells.map((x, j) => (j === i ? color : x)) } : col)));
      return true;
    }
  }
  const roomy = grid.findIndex((c) => c.cells.length < maxCustomCells);
  if (roomy >= 0) {
    saveGrid(grid.map((col, k) => (k === roomy ? { pos: col.pos, cells: [...col.cells, color] } : col)));
    return true;
  }
  if (grid.length >= maxCustomColumns) return false;
  saveGrid([...grid, { pos: grid[grid.length - 1].pos + 1, cells: [color] }]);
  return true;
}

/** "pos:index" (pos optionally negative) as numbers; undefined for anything else. */
export function parseCellRef(text: string): { pos: number; i: number } | undefined {
  const m = /^(-?\d+):(\d+)$/.exec(text);
  return m ? { pos: Number(m[1]), i: Number(m[2]) } : undefined;
}

/** The grid as the palette "Meine Farben": filled cells numbered over the whole grid, empty ones "+". */
export function customPalette(grid: readonly CustomPaletteColumn[]): Palette {
  let filled = 0;
  return {
    id: 'custom',
    name: 'Meine Farben',
    kind: 'custom',
    groups: grid.map((column) => ({
      id: `M${column.pos}`,
      label: 'Meine Farben',
      pos: column.pos,
      colors: column.cells.map((hex, i): PaletteColor => ({ code: hex ? String(++filled) : '+', hex, ref: `${column.pos}:${i}` })),
    })),
  };
}
