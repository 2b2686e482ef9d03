// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { saveSetting, settingsPrefix } from '../base/page-storage';
import { hexToRgb, rgbToHsl } from './color-math';
import {
  basePalette,
  deleteImportedPalette,
  favoritesPalette,
  listPalettes,
  loadImportedPalettes,
  type Palette,
  saveImportedPalette,
} from './palettes';
import {
  addCustomCell,
  addCustomColumn,
  customPalette,
  loadCustomGrid,
  maxCustomCells,
  maxCustomColumns,
  parseCellRef,
  putCustomColor,
  removeCustomCell,
  setCustomCell,
} from './palettes-custom-grid';

beforeEach(() => localStorage.clear());

const storedGrid = (): unknown => JSON.parse(localStorage.getItem(`${settingsPrefix}paletteCustomGrid`) ?? 'null');
const fullColumn = (pos: number) => ({ pos, cells: Array.from({ length: maxCustomCells }, () => '#101010') });

describe('base palette', () => {
  it('has 473 colours: three grey rings of 11 and 44 columns of 10', () => {
    const groups = basePalette.groups;
    expect(groups.reduce((n, g) => n + g.colors.length, 0)).toBe(473);
    expect(groups.filter((g) => g.ring).map((g) => [g.id, g.label, g.colors.length])).toEqual([
      ['N', 'Neutralgrau', 11],
      ['C', 'Kühlgrau', 11],
      ['W', 'Warmgrau', 11],
    ]);
    expect(groups.filter((g) => !g.ring)).toHaveLength(44);
    expect(groups[3]).toMatchObject({ id: 'R0', label: 'Rot 0' });
    expect(groups[46]).toMatchObject({ id: 'E3', label: 'Erde 3' });
  });

  it('R-00 is a saturated, very light red; N0 and N10 are neutral', () => {
    const r00 = basePalette.groups[3].colors[0];
    expect(r00).toMatchObject({ code: 'R-00', name: 'Rot' });
    const hsl = rgbToHsl(hexToRgb(r00.hex));
    expect(hsl.l).toBeCloseTo(0.93, 2);
    expect(hsl.s).toBeGreaterThan(0.85);
    expect(hsl.h).toBeGreaterThan(350);
    const n = basePalette.groups[0].colors;
    expect(n[0]).toEqual({ code: 'N0', name: 'Neutralgrau 0', hex: '#f5f5f5' });
    expect(n[10].code).toBe('N10');
    expect(n[10].hex).toMatch(/^#([0-9a-f]{2})\1\1$/);
  });

  it('earth columns turn their hue with the column', () => {
    const hue = (i: number) => rgbToHsl(hexToRgb(basePalette.groups[43 + i].colors[3].hex)).h;
    expect(Math.abs(hue(0) - 18)).toBeLessThan(2);
    expect(Math.abs(hue(3) - 36)).toBeLessThan(2);
  });
});

describe('favourites palette', () => {
  it('puts the valid favourites in groups of 8 with codes counted over all', () => {
    const favs = Array.from({ length: 17 }, (_, i) => `#0000${(i + 16).toString(16)}`);
    const p = favoritesPalette(['kaputt', ...favs]);
    expect(p.groups.map((g) => [g.id, g.colors.length])).toEqual([
      ['F', 8],
      ['F~1', 8],
      ['F~2', 1],
    ]);
    expect(p.groups[1].colors[0]).toEqual({ code: '★9', hex: '#000018' });
  });

  it('is listed only when there are favourites, after base and own colours and before imported ones', () => {
    saveImportedPalette({ id: 'imp-1', name: 'I', kind: 'imported', groups: [] });
    expect(listPalettes([]).map((p) => p.id)).toEqual(['base', 'custom', 'imp-1']);
    expect(listPalettes(['#FF0000']).map((p) => p.id)).toEqual(['base', 'custom', 'favorites', 'imp-1']);
  });
});

describe('imported palettes', () => {
  const p = (id: string, name: string): Palette => ({ id, name, kind: 'imported', groups: [{ id: 'A', label: 'A', colors: [{ code: 'A1', hex: '#123456' }] }] });

  it('replaces one of the same id, appends others, deletes by id', () => {
    saveImportedPalette(p('imp-a', 'Eins'));
    saveImportedPalette(p('imp-b', 'Zwei'));
    saveImportedPalette(p('imp-a', 'Neu'));
    expect(loadImportedPalettes().map((x) => x.name)).toEqual(['Neu', 'Zwei']);
    deleteImportedPalette('imp-a');
    expect(loadImportedPalettes().map((x) => x.id)).toEqual(['imp-b']);
  });

  it('reads only objects with a text name and a group list, and drops damaged groups and colours inside', () => {
    saveSetting('palettes', [
      null,
      { name: 3, groups: [] },
      { name: 'ohne Gruppen' },
      { id: 'imp-x', name: 'X', groups: [{ id: 'A', label: 'A', colors: [{ code: 'A1', hex: '#ABCDEF' }, { code: 'A2' }, 5] }, { id: 'B' }] },
    ]);
    expect(loadImportedPalettes()).toEqual([
      { id: 'imp-x', name: 'X', kind: 'imported', groups: [{ id: 'A', label: 'A', colors: [{ code: 'A1', hex: '#abcdef' }] }] },
    ]);
    saveSetting('palettes', 'kaputt');
    expect(loadImportedPalettes()).toEqual([]);
  });
});

describe('reading the own colour grid', () => {
  it.each([
    ['nothing stored', undefined, undefined, [{ pos: 0, cells: [''] }]],
    [
      'a grid with string pos, bad cells, a column without cells and more than 12 cells',
      [{ pos: '3', cells: ['#ABCDEF', 'rot', 7] }, { pos: -1.6, cells: Array(14).fill('#000000') }, { pos: 1, cells: [] }, 'x', { cells: ['#111111'] }],
      undefined,
      [
        { pos: -2, cells: Array(12).fill('#000000') },
        { pos: 0, cells: ['#111111'] },
        { pos: 3, cells: ['#abcdef', '', ''] },
      ],
    ],
    [
      'the older flat list, centred in columns of four',
      undefined,
      ['#A00000', 'x', '#b00000', '#c00000', '#d00000', '#e00000', '#f00000', '#010101', '#020202', '#030203'],
      [
        { pos: -1, cells: ['#a00000', '#b00000', '#c00000', '#d00000'] },
        { pos: 0, cells: ['#e00000', '#f00000', '#010101', '#020202'] },
        { pos: 1, cells: ['#030203'] },
      ],
    ],
    ['an unusable grid falls back to the flat list', [{ cells: [] }], ['#123456'], [{ pos: 0, cells: ['#123456'] }]],
  ])('%s', (_label, grid, flat, expected) => {
    if (grid !== undefined) saveSetting('paletteCustomGrid', grid);
    if (flat !== undefined) saveSetting('paletteCustom', flat);
    expect(loadCustomGrid()).toEqual(expected);
  });

  it('keeps the first 32 columns in pos order', () => {
    saveSetting('paletteCustomGrid', Array.from({ length: 40 }, (_, i) => ({ pos: 39 - i, cells: [''] })));
    const grid = loadCustomGrid();
    expect(grid).toHaveLength(maxCustomColumns);
    expect(grid[0].pos).toBe(0);
    expect(grid[31].pos).toBe(31);
  });
});

describe('changing the own colour grid', () => {
  it('sets cells, empties them on an invalid hex and ignores an index outside the column', () => {
    setCustomCell(0, 0, '#ABCDEF');
    expect(loadCustomGrid()).toEqual([{ pos: 0, cells: ['#abcdef'] }]);
    setCustomCell(0, 1, '#000000');
    setCustomCell(5, 0, '#000000');
    expect(loadCustomGrid()).toEqual([{ pos: 0, cells: ['#abcdef'] }]);
    setCustomCell(0, 0, 'blau');
    expect(storedGrid()).toEqual([{ pos: 0, cells: [''] }]);
  });

  it('adds cells up to 12 and columns on either side up to 32', () => {
    for (let i = 1; i < maxCustomCells; i++) expect(addCustomCell(0)).toBe(true);
    expect(addCustomCell(0)).toBe(false);
    expect(addCustomColumn(-1)).toBe(-1);
    expect(addCustomColumn(1)).toBe(1);
    expect(loadCustomGrid().map((c) => [c.pos, c.cells.length])).toEqual([
      [-1, 1],
      [0, 12],
      [1, 1],
    ]);
    for (let i = 3; i < maxCustomColumns; i++) expect(addCustomColumn(1)).not.toBeNull();
    expect(addCustomColumn(-1)).toBeNull();
  });

  it('removing the only cell of the only column leaves the minimum grid; an emptied column goes', () => {
    setCustomCell(0, 0, '#ff0000');
    removeCustomCell(0, 0);
    expect(storedGrid()).toEqual([{ pos: 0, cells: [''] }]);
    addCustomColumn(1);
    removeCustomCell(1, 0);
    expect(loadCustomGrid()).toEqual([{ pos: 0, cells: [''] }]);
  });

  it('puts a colour in the first empty cell, else appends to a column with room, else opens a column on the right', () => {
    saveSetting('paletteCustomGrid', [{ pos: -1, cells: ['#111111'] }, { pos: 0, cells: ['#222222', ''] }]);
    expect(putCustomColor('#AA0000')).toBe(true);
    expect(loadCustomGrid()[1].cells).toEqual(['#222222', '#aa0000']);
    expect(putCustomColor('#bb0000')).toBe(true);
    expect(loadCustomGrid()[0].cells).toEqual(['#111111', '#bb0000']);
    saveSetting('paletteCustomGrid', [fullColumn(4)]);
    expect(putCustomColor('#cc0000')).toBe(true);
    expect(loadCustomGrid()[1]).toEqual({ pos: 5, cells: ['#cc0000'] });
  });

  it('a full grid takes no colour and stays as it was', () => {
    saveSetting('paletteCustomGrid', Array.from({ length: maxCustomColumns }, (_, i) => fullColumn(i)));
    const before = storedGrid();
    expect(putCustomColor('#cc0000')).toBe(false);
    expect(putCustomColor('kein')).toBe(false);
    expect(storedGrid()).toEqual(before);
  });

  it('converts the older flat list with the first change', () => {
    saveSetting('paletteCustom', ['#010101']);
    addCustomCell(0);
    expect(storedGrid()).toEqual([{ pos: 0, cells: ['#010101', ''] }]);
  });
});

describe('own colours as palette', () => {
  it('numbers filled cells over the whole grid, marks empty ones "+" and refers to pos:index', () => {
    const p = customPalette([
      { pos: -1, cells: ['#111111', ''] },
      { pos: 2, cells: ['#222222'] },
    ]);
    expect(p).toMatchObject({ id: 'custom', name: 'Meine Farben', kind: 'custom' });
    expect(p.groups.map((g) => [g.id, g.label, g.pos])).toEqual([
      ['M-1', 'Meine Farben', -1],
      ['M2', 'Meine Farben', 2],
    ]);
    expect(p.groups.flatMap((g) => g.colors)).toEqual([
      { code: '1', hex: '#111111', ref: '-1:0' },
      { code: '+', hex: '', ref: '-1:1' },
      { code: '2', hex: '#222222', ref: '2:0' },
    ]);
  });

  it.each([
    ['-3:11', { pos: -3, i: 11 }],
    ['0:0', { pos: 0, i: 0 }],
    ['1:-1', undefined],
    ['a:1', undefined],
    ['1:2:3', undefined],
    [' 1:2', undefined],
  ])('cell reference %s', (text, expected) => {
    expect(parseCellRef(text)).toEqual(expected);
  });
});
