// @vitest-environment happy-dom
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { Font, Glyph, parse, Path } from 'opentype.js';
import { fontFor, fontList, importFontFile, loadFontFile, setFontIo, userFontId, type FontIo } from './fonts';
import { fontFileLooksSound } from './font-file-check';
import { textDialog } from './text-dialog';
import { defaultTextSettings, glyphFailureText, textOutlines } from './text-layout';

const fontFile = (file: string): ArrayBuffer => {
  const b = readFileSync(resolve(process.cwd(), 'web/public/fonts', file));
  return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) as ArrayBuffer;
};
const stored = new Map<string, ArrayBuffer>();
let fetches = 0;
let missingBuiltins = new Set<string>();
const io: FontIo = {
  fetchBuiltin: async (file) => (fetches++, missingBuiltins.has(file) ? null : fontFile(file)),
  readStored: async (id) => stored.get(id) ?? null,
  writeStored: async (id, bytes) => void stored.set(id, bytes),
};
const file = (name: string, bytes: ArrayBuffer) => ({ name, arrayBuffer: async () => bytes });

/** A small real font file of the given family whose letter A is `width` units wide. */
function madeFont(family: string, width = 600): ArrayBuffer {
  const box = new Path();
  box.moveTo(0, 0);
  box.lineTo(width, 0);
  box.lineTo(width, 700);
  box.lineTo(0, 700);
  box.close();
  const glyphs = [
    new Glyph({ name: '.notdef', advanceWidth: 500, path: new Path() }),
    new Glyph({ name: 'A', unicode: 65, advanceWidth: width, path: box }),
  ];
  return new Font({ familyName: family, styleName: 'Regular', unitsPerEm: 1000, ascender: 800, descender: -200, glyphs }).toArrayBuffer();
}

/** The font file with every seventh byte of its glyph table set to 0xff. */
function damagedGlyphs(font: ArrayBuffer): ArrayBuffer {
  const bytes = new Uint8Array(font.slice(0));
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < view.getUint16(4); i++) {
    const at = 12 + 16 * i;
    if (String.fromCharCode(...bytes.subarray(at, at + 4)) !== 'glyf') continue;
    const start = view.getUint32(at + 8);
    for (let k = start; k < start + view.getUint32(at + 12); k += 7) bytes[k] = 0xff;
  }
  return bytes.buffer;
}

beforeEach(() => {
  localStorage.clear();
  stored.clear();
  fetches = 0;
  missingBuiltins = new Set();
  setFontIo(io);
});

describe('font list and user fonts', () => {
  it.each([
    ['Noto Sans Regular', 'user-noto-sans-regular'],
    ['My  Font_2.0!', 'user-my-font-2-0-'],
  ])('the id of %s is %s', (name, id) => expect(userFontId(name)).toBe(id));

  it('fonts with different names get different ids and keep their own bytes', async () => {
    const names = ['Schrift Ä', 'Schrift Ö', 'Schrift', '明朝', 'ゴシック', '바탕', 'Open Sans', 'Open-Sans'];
    const entries = [];
    for (const [i, name] of names.entries()) entries.push(await importFontFile(file('f.ttf', madeFont(name, 300 + 10 * i))));
    const ids = entries.map((e) => e.id);
    expect(new Set(ids).size).toBe(names.length);
    expect(fontList().slice(5).map((f) => f.label)).toEqual(names.map((n) => `${n} Regular`));
    for (const [i, e] of entries.entries()) {
      expect(e.id.startsWith('user-')).toBe(true);
      expect((await loadFontFile(e.id)).getAdvanceWidth('A', 1000)).toBe(300 + 10 * i);
    }
    // The ids depend on the name alone: the same names give the same ids again.
    expect(userFontId('Schrift Ä Regular')).toBe(ids[0]);
    expect(userFontId('Schrift Ä Regular')).not.toBe(userFontId('Schrift Ö Regular'));
    expect(ids[2]).toBe('user-schrift-regular');
  });

  it('a font listed under an older id keeps that id when it is imported again', async () => {
    // Stored before non-ASCII names got their checksum.
    localStorage.setItem('pramo.cad.userFonts', JSON.stringify([{ id: 'user-schrift-regular-old', label: 'Schrift Ä Regular', builtin: false }]));
    const again = await importFontFile(file('f.ttf', madeFont('Schrift Ä', 444)));
    expect(again.id).toBe('user-schrift-regular-old');
    expect(fontList().slice(5)).toEqual([again]);
    expect((await loadFontFile(again.id)).getAdvanceWidth('A', 1000)).toBe(444);
  });

  it('a font imported again is laid out with its new bytes, not the cached old ones', async () => {
    const first = await importFontFile(file('f.ttf', madeFont('Eigene', 400)));
    expect((await fontFor(first.id)).font.getAdvanceWidth('A', 1000)).toBe(400);
    const second = await importFontFile(file('f.ttf', madeFont('Eigene', 700)));
    expect(second.id).toBe(first.id);
    expect((await fontFor(first.id)).font.getAdvanceWidth('A', 1000)).toBe(700);
  });

  it('importing the same file twice keeps one entry and replaces the stored bytes', async () => {
    const bytes = fontFile('DroidSerif-Bold.ttf');
    const a = await importFontFile(file('a.ttf', bytes));
    const copy = bytes.slice(0);
    const b = await importFontFile(file('b.ttf', copy));
    expect(b.id).toBe(a.id);
    expect(a.id.startsWith('user-')).toBe(true);
    expect(fontList().map((f) => f.id)).toEqual(['sans', 'sans-bold', 'serif', 'serif-bold', 'mono', a.id]);
    expect(stored.get(a.id)).toBe(copy);
    expect((await fontFor(a.id)).id).toBe(a.id);
  });

  it('an unreadable file is refused and nothing is stored', async () => {
    await expect(importFontFile(file('x.ttf', new Uint8Array([1, 2, 3]).buffer))).rejects.toThrow(
      'Diese Datei ist keine lesbare Schrift (.ttf, .otf oder .woff).',
    );
    expect(stored.size).toBe(0);
    expect(fontList()).toHaveLength(5);
  });

  it('a font whose outlines are damaged is refused at import, and the text tool says so in German', async () => {
    // Glyph data overwritten: the file still parses, its glyphs do not.
    const damaged = damagedGlyphs(fontFile('DroidSans.ttf'));
    await expect(importFontFile(file('kaputt.ttf', damaged))).rejects.toThrow('Diese Datei ist keine lesbare Schrift (.ttf, .otf oder .woff).');
    expect(stored.size).toBe(0);
    // A damaged font that got in before this check (or a built-in one gone bad) fails in German.
    const font = parse(damaged);
    expect(() => textOutlines(font, { ...defaultTextSettings, value: 'Abc' })).toThrow(glyphFailureText);
    expect(textOutlines(parse(fontFile('DroidSans.ttf')), { ...defaultTextSettings, value: 'Abc' }).length).toBeGreaterThan(0);
  });

  it('a font whose character map spans every code is refused before the library runs out of memory', async () => {
    // Found by fuzzing: 18 KB whose range groups made the parser fill a map entry per code.
    const b = readFileSync(resolve(process.cwd(), 'web/drawtools/testdata/cmap-range-bomb.ttf'));
    const bomb = b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) as ArrayBuffer;
    await expect(importFontFile(file('bombe.ttf', bomb))).rejects.toThrow('Diese Datei ist keine lesbare Schrift (.ttf, .otf oder .woff).');
    // The look itself stays within the bytes of a file cut after its signature.
    expect(fontFileLooksSound(new TextEncoder().encode('wOFF\u0000\u0001\u0000\u0000xxxx'))).toBe(false);
    for (const builtin of ['DroidSans.ttf', 'DroidSansMono.ttf', 'DroidSerif-Bold.ttf']) {
      await expect(importFontFile(file(builtin, fontFile(builtin)))).resolves.toMatchObject({ builtin: false });
    }
  });

  it('stored entries without a string id are ignored', () => {
    localStorage.setItem('pramo.cad.userFonts', JSON.stringify([{ label: 'x' }, { id: 'user-a', label: 'A', builtin: false }]));
    expect(fontList().slice(5)).toEqual([{ id: 'user-a', label: 'A', builtin: false }]);
  });

  it('a deleted user font falls back to sans; a missing built-in file names the font', async () => {
    const entry = await importFontFile(file('m.ttf', fontFile('DroidSansMono.ttf')));
    stored.delete(entry.id);
    setFontIo(io);
    expect((await fontFor(entry.id)).id).toBe('sans');
    await expect(loadFontFile(entry.id)).rejects.toThrow('Schrift nicht gefunden.');
    missingBuiltins.add('DroidSerif-Regular.ttf');
    await expect(loadFontFile('serif')).rejects.toThrow('Schrift „Serif“ fehlt.');
  });

  it('a failed load is tried again, a good one is cached; a failing sans fails', async () => {
    missingBuiltins.add('DroidSans.ttf');
    await expect(fontFor('sans')).rejects.toThrow('Schrift „Sans“ fehlt.');
    missingBuiltins.clear();
    const first = await fontFor('sans');
    const before = fetches;
    expect((await fontFor('sans')).font).toBe(first.font);
    expect(fetches).toBe(before);
  });
});

describe('text dialog', () => {
  const buttons = () => [...document.querySelectorAll('.modal-foot button')] as HTMLButtonElement[];

  it('refuses blank text, resolves the settings with the typed text, and null when cancelled', async () => {
    const chosen = textDialog({ ...defaultTextSettings, font: '' });
    const area = document.querySelector('textarea')!;
    expect(area.getAttribute('placeholder')).toBe('Text eingeben …');
    expect([...document.querySelectorAll('select option')].map((o) => o.textContent)).toEqual(['Sans', 'Sans fett', 'Serif', 'Serif fett', 'Mono']);
    expect(document.querySelector('canvas')?.getAttribute('width')).toBe('560');
    buttons()[1].click();
    expect(document.querySelector('.toast')?.textContent).toContain('Bitte einen Text eingeben.');
    area.value = 'Hallo';
    area.dispatchEvent(new Event('input'));
    expect(buttons()[1].textContent).toBe('Platzieren');
    buttons()[1].click();
    expect(await chosen).toMatchObject({ value: 'Hallo', font: 'sans', height: 10, align: 'left', output: 'curves' });
    expect(document.querySelector('.modal')).toBeNull();

    const edit = textDialog(defaultTextSettings, { title: 'Text bearbeiten', ok: 'Übernehmen', showOutput: false });
    expect(document.querySelector('.modal h2')?.textContent).toBe('Text bearbeiten');
    expect([...document.querySelectorAll('.field-label')].map((l) => l.textContent)).not.toContain('Ergebnis');
    buttons()[0].click();
    expect(await edit).toBeNull();
  });

  it('a loaded font file is imported, selected and announced; a bad file is an error toast', async () => {
    const chosen = textDialog({ ...defaultTextSettings, value: 'A' });
    const input = document.querySelector('input[type=file]') as HTMLInputElement;
    expect(input.getAttribute('accept')).toBe('.ttf,.otf,.woff,font/ttf,font/otf,font/woff');
    const choose = async (f: File) => {
      Object.defineProperty(input, 'files', { value: [f], configurable: true });
      input.dispatchEvent(new Event('change'));
    };
    // Reading and parsing the file takes its time on a busy machine: wait for what it leads to.
    const until = (check: () => void) => vi.waitFor(check, { timeout: 30_000, interval: 5 });
    await choose(new File([new Uint8Array([1, 2])], 'bad.ttf'));
    await until(() => expect(document.body.textContent).toContain('Diese Datei ist keine lesbare Schrift (.ttf, .otf oder .woff).'));
    await choose(new File([new Uint8Array(fontFile('DroidSansMono.ttf'))], 'mono.ttf'));
    await until(() => expect(document.body.textContent).toMatch(/Schrift „.+“ geladen\./));
    const select = document.querySelector('select') as HTMLSelectElement;
    const id = select.value;
    expect(id.startsWith('user-')).toBe(true);
    expect(select.selectedOptions[0].textContent).toMatch(/\(eigene\)$/);
    expect(document.body.textContent).toMatch(/Schrift „.+“ geladen\./);
    buttons()[1].click();
    expect((await chosen)?.font).toBe(id);
  });
});
