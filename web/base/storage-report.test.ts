// @vitest-environment happy-dom
// With the settings storage full, nothing the user makes may pass for kept: each writer says so
// and its caller does not report success.
import { watchToasts } from './testing/toast-log';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Font, Glyph, Path } from 'opentype.js';
import { saveUserTemplate, loadUserTemplates } from '../appshell/area-templates';
import { importFontFile, setFontIo } from '../drawtools/fonts';
import { loadToolLibrary, putTool } from '../machining/tool-library';
import { makeTool } from '../machining/tools';
import { importPaletteText } from '../sketching/palette-import-flow';
import { loadImportedPalettes } from '../sketching/palettes';
import { loadCustomGrid, putCustomColor } from '../sketching/palettes-custom-grid';
import { addPenPreset, loadPenPresets, updatePenPreset } from '../sketching/pen-presets';
import { loadSettings, saveSettings } from './app-settings';
import { fillLocalStorage } from './testing/full-local-storage';
import { loadUiMode, saveUiMode } from './ui-mode';

const toasts = watchToasts();
const full = (what: string) => `${what} konnte nicht gespeichert werden – der Speicher ist voll oder nicht verfügbar.`;

function madeFont(family: string): ArrayBuffer {
  const glyphs = [new Glyph({ name: '.notdef', advanceWidth: 500, path: new Path() })];
  return new Font({ familyName: family, styleName: 'Regular', unitsPerEm: 1000, ascender: 800, descender: -200, glyphs }).toArrayBuffer();
}

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

describe('a full settings storage', () => {
  const cases: { name: string; run: () => Promise<unknown> | unknown; expected: unknown; stored: () => unknown; told: string }[] = [
    {
      name: 'palette import',
      run: () => importPaletteText('GIMP Palette\nName: big\n255 0 0 Rot\n0 0 255 Blau\n', 'big.gpl'),
      expected: { ok: false, message: full('Die Palette „big“') },
      stored: () => loadImportedPalettes(),
      told: '',
    },
    { name: 'new own pen', run: () => addPenPreset('Skizze'), expected: null, stored: () => loadPenPresets(), told: full('Das eigene Werkzeug') },
    { name: 'colour into „Meine Farben“', run: () => putCustomColor('#ff0000'), expected: true, stored: () => loadCustomGrid()[0].cells, told: full('„Meine Farben“') },
    {
      name: 'own work-area template',
      run: () => saveUserTemplate('Platte', 800, 600).name,
      expected: 'Platte',
      stored: () => loadUserTemplates(),
      told: full('Die eigene Vorlage'),
    },
    { name: 'a settings choice', run: () => saveSettings({ theme: 'light' }), expected: false, stored: () => loadSettings().theme, told: full('Die Einstellung') },
    { name: 'the interface choice', run: () => saveUiMode('tablet'), expected: undefined, stored: () => loadUiMode(), told: full('Die Wahl der Oberfläche') },
    { name: 'milling tool', run: () => putTool(makeTool('endmill', 't1', 1)), expected: false, stored: () => loadToolLibrary(), told: full('Die Werkzeugbibliothek') },
    {
      name: 'user font',
      run: () =>
        importFontFile({ name: 'eigen.ttf', arrayBuffer: async () => madeFont('Eigen') }).then(
          () => 'imported',
          (error: Error) => error.message,
        ),
      expected: full('Die Schrift „Eigen Regular“'),
      stored: () => localStorage.getItem('pramo.cad.userFonts'),
      told: '',
    },
  ];

  it.each(cases)('$name is not taken for stored', async ({ run, expected, stored, told }) => {
    setFontIo({ fetchBuiltin: async () => null, readStored: async () => null, writeStored: async () => undefined });
    const before = stored();
    fillLocalStorage();
    expect(await run()).toEqual(expected);
    expect(stored()).toEqual(before);
    expect(toasts()).toEqual(told ? [told] : []);
  });

  it('an overwritten pen is refused as not stored, and a value changed again and again is told once', () => {
    const pen = addPenPreset('Skizze')!;
    fillLocalStorage();
    expect(updatePenPreset(pen.id, { name: 'Neu' })).toBe(false);
    expect(updatePenPreset(pen.id, { name: 'Neuer' })).toBe(false);
    expect(toasts()).toEqual([full('Das eigene Werkzeug')]);
    expect(loadPenPresets().map((p) => p.name)).toEqual(['Skizze']);
  });
});
