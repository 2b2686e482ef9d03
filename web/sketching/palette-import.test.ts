import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PaletteImportError, parsePaletteFile, readPaletteFile, splitPaletteLine } from './palette-import';
import { importPaletteFile, importPaletteText } from './palette-import-flow';
import { loadImportedPalettes, type PaletteColor } from './palettes';

const files = vi.hoisted(() => ({ read: vi.fn() }));
vi.mock('../base/file-access', () => ({ readChosenFile: files.read }));

const store = new Map<string, string>();
beforeEach(() => {
  store.clear();
  files.read.mockReset();
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, v),
    removeItem: (k: string) => void store.delete(k),
    clear: () => store.clear(),
  });
});

const colorsOf = (text: string, name = 'f.txt'): PaletteColor[] => parsePaletteFile(text, name).groups.flatMap((g) => g.colors);
const noColors = 'In der Datei wurden keine Farben gefunden (erwartet: GPL, CSV mit Hex-Werten oder JSON).';

describe('GIMP palettes', () => {
  const gpl = [
    '\uFEFF  gimp palette',
    'Name: Signalfarben',
    'Columns: 4',
    '# a comment',
    '',
    '255 0 0 Red',
    '12 34 56 RAL3020 Verkehrsrot',
    '1 2 3 Dark Blue',
    '300 0 999',
    'not a colour line',
    '1 2',
  ].join('\r\n');

  it('reads name, codes and names; clamps channels; counts the lines it cannot use', () => {
    const { palette, skipped } = readPaletteFile(gpl, 'signal.gpl');
    expect(palette.name).toBe('Signalfarben');
    expect(palette.groups.flatMap((g) => g.colors)).toEqual([
      { code: 'Red', hex: '#ff0000' },
      { code: 'RAL3020', name: 'Verkehrsrot', hex: '#0c2238' },
      { code: 'Dark Blue', hex: '#010203' },
      { code: '4', hex: '#ff00ff' },
    ]);
    expect(skipped).toBe(2);
  });

  it('a GPL file with a header only has no colours', () => {
    expect(() => parsePaletteFile('GIMP Palette\nName: leer\n# nichts\n', 'leer.gpl')).toThrow(noColors);
  });
});

describe('JSON palettes', () => {
  it.each([
    ['an object with name and colours', '{"name":"X","colors":[{"hex":"#ABCDEF"}]}', 'X', [{ code: '1', hex: '#abcdef' }], 0],
    [
      'a bare list with codes, names and a damaged entry',
      '[{"hex":"fff","code":"W","name":"Weiß"},{"hex":"#12"},7,{"code":"","hex":"#000000"}]',
      'liste',
      [
        { code: 'W', name: 'Weiß', hex: '#ffffff' },
        { code: '2', hex: '#000000' },
      ],
      2,
    ],
  ])('%s', (_label, text, name, colors, skipped) => {
    const r = readPaletteFile(text, 'liste.json');
    expect(r.palette.name).toBe(name);
    expect(r.palette.groups.flatMap((g) => g.colors)).toEqual(colors);
    expect(r.skipped).toBe(skipped);
  });

  it.each([
    ['unparsable JSON', '{"colors": [', 'Die JSON-Datei ist nicht lesbar.'],
    ['an object without colours', '{"name":"X"}', noColors],
    ['colours without a valid hex', '{"colors":[{"hex":"#ggg"},{"hex":3}]}', noColors],
  ])('%s fails with its message', (_label, text, message) => {
    expect(() => parsePaletteFile(text, 'p.json')).toThrow(PaletteImportError);
    expect(() => parsePaletteFile(text, 'p.json')).toThrow(message);
  });
});

describe('line lists', () => {
  it.each([
    ['a semicolon line with a short hex', '1;Sky;#8ac', [{ code: '1', name: 'Sky', hex: '#88aacc' }]],
    ['a comma in double quotes', '"Rot, hell",#FF8080', [{ code: 'Rot, hell', hex: '#ff8080' }]],
    ['tabs and a bare six-digit hex', 'B12\tTiefblau\t102030\textra', [{ code: 'B12', name: 'Tiefblau', hex: '#102030' }]],
    ['a hex with # comes before a bare one', 'abcdef,#123', [{ code: 'abcdef', hex: '#112233' }]],
    ['a hex alone gets the running number', '#000\n\n#fff', [{ code: '1', hex: '#000000' }, { code: '2', hex: '#ffffff' }]],
  ])('%s', (_label, text, colors) => {
    expect(colorsOf(text)).toEqual(colors);
  });

  it('skips the header and lines without a colour, and counts them', () => {
    const r = readPaletteFile('Code;Name;Hex\nA1;Rot;#ff0000\nA2;kaputt;#ff00\n\n', 'farben.csv');
    expect(r.palette.groups.flatMap((g) => g.colors)).toEqual([{ code: 'A1', name: 'Rot', hex: '#ff0000' }]);
    expect(r.skipped).toBe(2);
  });

  it.each([
    ['an empty file', ''],
    ['text without colours', 'Hallo\nWelt'],
    ['a byte-order mark only', '\uFEFF'],
  ])('%s has no colours', (_label, text) => {
    expect(() => parsePaletteFile(text, 'x.txt')).toThrow(noColors);
  });

  it('splits outside quotes only', () => {
    expect(splitPaletteLine(' a ; "b;c" ,\t"d" ')).toEqual(['a', 'b;c', '', 'd']);
  });
});

describe('palette record', () => {
  it('groups 30 codes A1 to A30 into A, A~1 and A~2 of 12, 12 and 6', () => {
    const text = Array.from({ length: 30 }, (_, i) => `A${i + 1};#${(i + 16).toString(16)}0000`).join('\n');
    const groups = parsePaletteFile(text, 'a.csv').groups;
    expect(groups.map((g) => [g.id, g.label, g.colors.length])).toEqual([
      ['A', 'A', 12],
      ['A~1', 'A', 12],
      ['A~2', 'A', 6],
    ]);
  });

  it('keys groups by leading letters, umlauts too, in order of first appearance; others under #', () => {
    const groups = parsePaletteFile('öl1;#111\nRAL 1;#222\n7;#333\nÖL2;#444\n ral2;#555', 'x.txt').groups;
    expect(groups.map((g) => [g.id, g.colors.map((c) => c.hex)])).toEqual([
      ['ÖL', ['#111111', '#444444']],
      ['RAL', ['#222222', '#555555']],
      ['#', ['#333333']],
    ]);
  });

  it.each([
    ['Signal.Farben.csv', 'Signal.Farben'],
    ['/home/x/rot.gpl', 'rot'],
    ['.gpl', 'Palette'],
    ['ohne', 'ohne'],
  ])('file %s is named %s', (file, name) => {
    expect(parsePaletteFile('#fff', file).name).toBe(name);
  });

  it('has an imported id from the time in base 36', () => {
    expect(readPaletteFile('#fff', 'a.txt', 1_700_000_000_000).palette).toMatchObject({ id: 'imp-loyw3v28', kind: 'imported' });
  });
});

describe('import flow', () => {
  it('stores a read palette and reports colours and skipped lines', () => {
    const r = importPaletteText('x;#ff0000\nkaputt\ny;#00ff00', 'Mein Satz.csv');
    expect(r).toMatchObject({ ok: true, message: 'Palette „Mein Satz“ mit 2 Farben übernommen (1 übersprungen)' });
    expect(loadImportedPalettes().map((p) => p.name)).toEqual(['Mein Satz']);
  });

  it('shows the import error unchanged and stores nothing', () => {
    expect(importPaletteText('nichts', 'x.txt')).toEqual({ ok: false, message: noColors });
    expect(loadImportedPalettes()).toEqual([]);
  });

  it('offers the palette file types and decodes UTF-8; a cancelled choice reports nothing, a failed read the general text', async () => {
    files.read.mockResolvedValueOnce({ bytes: new TextEncoder().encode('Grün;#00ff00'), path: null, fileName: 'g.txt' });
    const r = await importPaletteFile();
    expect(files.read).toHaveBeenCalledWith('Farbpalette', ['gpl', 'csv', 'json', 'txt']);
    expect(r?.ok && r.palette.groups[0].colors[0]).toEqual({ code: 'Grün', hex: '#00ff00' });
    files.read.mockResolvedValueOnce(null);
    expect(await importPaletteFile()).toBeNull();
    files.read.mockRejectedValueOnce(new Error('EIO'));
    expect(await importPaletteFile()).toEqual({ ok: false, message: 'Die Datei konnte nicht gelesen werden.' });
  });
});
