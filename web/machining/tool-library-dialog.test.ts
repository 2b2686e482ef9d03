// @vitest-environment happy-dom
import { watchToasts } from '../base/testing/toast-log';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadToolLibrary, saveToolLibrary } from './tool-library';
import { drawToolSideView, openToolLibrary } from './tool-library-dialog';
import { writeToolList } from './tool-list-file';
import type { Tool } from './tools';
import { makeTool } from './tools';

const files = vi.hoisted(() => ({
  read: vi.fn(),
  write: vi.fn(),
}));
vi.mock('../base/file-access', () => ({ readChosenFile: files.read, writeChosenFile: files.write }));

const buttons = (text: string, root: ParentNode = document) =>
  [...root.querySelectorAll('button')].filter((b) => b.textContent?.trim() === text);
const click = (text: string, root: ParentNode = document) => {
  const b = buttons(text, root)[0];
  if (!b) throw new Error(`no button ${text}`);
  b.click();
};
const fieldInput = (label: string) => {
  const field = [...document.querySelectorAll('.tool-editor .field')].find((f) => f.querySelector('.field-label')?.textContent === label);
  const input = field?.querySelector('input, select') as HTMLInputElement | HTMLSelectElement | null;
  if (!input) throw new Error(`no field ${label}`);
  return input;
};
const type = (label: string, value: string) => {
  const input = fieldInput(label);
  input.value = value;
  input.dispatchEvent(new Event('change'));
};
const toasts = watchToasts();
const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};
const bytes = (text: string) => new TextEncoder().encode(text);

beforeEach(() => {
  localStorage.clear();
  files.read.mockReset();
  files.write.mockReset();
});

afterEach(() => {
  document.body.innerHTML = '';
});

describe('tool library dialog', () => {
  it('starts empty, creates tools numbered from T1 and selects each new one', () => {
    openToolLibrary();
    expect(document.querySelector('.modal-head h2')?.textContent).toBe('Werkzeuge');
    expect(document.querySelector('.tool-list')?.textContent).toContain('Noch keine Werkzeuge.');
    click('Schaftfräser');
    expect(loadToolLibrary().map((t) => [t.number, t.name])).toEqual([[1, 'Schaftfräser 6 mm']]);
    const item = document.querySelector('.tool-item.on');
    expect(item?.textContent).toBe('T1Schaftfräser 6 mmSchaftfräser · Ø 6 mm · ohne Schnittwerte');
    click('Gravierstichel');
    expect(loadToolLibrary().map((t) => t.number)).toEqual([1, 2]);
    expect(document.querySelector('.tool-item.on')?.textContent).toContain('Ø 3,18 mm');
    expect(document.querySelector('.tool-drawing')?.getAttribute('aria-label')).toBe('Zeichnung: Gravierstichel 30°');
  });

  it('refuses an overall length below the flute length and keeps the stored values', () => {
    saveToolLibrary([makeTool('endmill', 'a', 1)]);
    openToolLibrary();
    type('Gesamtlänge', '10');
    expect(toasts()).toContain('Werkzeug nicht gespeichert: Gesamtlänge ist kürzer als die Schneidenlänge');
    expect(loadToolLibrary()[0].overallLength).toBe(60);
    type('Durchmesser', '8');
    expect(loadToolLibrary()[0]).toMatchObject({ diameter: 8, overallLength: 60 });
  });

  it('takes the tip fields from the new type when the type changes', () => {
    saveToolLibrary([makeTool('engraver', 'g', 1)]);
    openToolLibrary();
    expect(fieldInput('Spitzen-Ø').value).toBe('0,2');
    const select = fieldInput('Typ');
    select.value = 'endmill';
    select.dispatchEvent(new Event('change'));
    const stored = loadToolLibrary()[0];
    expect(stored.type).toBe('endmill');
    expect(stored.diameter).toBe(3.175);
    expect('tipAngle' in stored || 'tipShape' in stored || 'tipSize' in stored).toBe(false);
    expect(() => fieldInput('Spitzenwinkel')).toThrow();
  });

  it('stores a new cutting-values row at once, so closing right away keeps it', () => {
    saveToolLibrary([makeTool('endmill', 'a', 1)]);
    openToolLibrary({ material: 'softwood' });
    click('Schnittwerte für ein Material');
    click('Fertig');
    expect(loadToolLibrary()[0].cutting).toEqual([
      { material: 'softwood', rpm: 0, feed: 0, plungeFeed: 0, stepdown: 6, source: 'eigene Werte' },
    ]);
    expect(document.querySelector('.modal')).toBeNull();
  });

  it('edits and removes cutting values; a zero side step removes the field', () => {
    saveToolLibrary([{ ...makeTool('endmill', 'a', 1), cutting: [{ material: 'hardwood', rpm: 0, feed: 0, plungeFeed: 0, stepdown: 1, stepover: 2 }] }]);
    openToolLibrary();
    const row = () => document.querySelector('.cut-row') as HTMLElement;
    const rowInput = (label: string) =>
      [...row().querySelectorAll('.field')].find((f) => f.querySelector('.field-label')?.textContent === label)?.querySelector('input') as HTMLInputElement;
    expect(rowInput('Drehzahl').classList.contains('warn')).toBe(true);
    rowInput('Drehzahl').value = '18000';
    rowInput('Drehzahl').dispatchEvent(new Event('change'));
    rowInput('Seitlich').value = '0';
    rowInput('Seitlich').dispatchEvent(new Event('change'));
    expect(loadToolLibrary()[0].cutting).toEqual([{ material: 'hardwood', rpm: 18000, feed: 0, plungeFeed: 0, stepdown: 1 }]);
    click('Vorschlag', row());
    expect(loadToolLibrary()[0].cutting[0].stepdown).toBe(3.6);
    (row().querySelector('button[title="Zeile entfernen"]') as HTMLButtonElement).click();
    expect(loadToolLibrary()[0].cutting).toEqual([]);
    expect(document.querySelector('.cut-row')).toBeNull();
  });

  it('suggests the stepdown for the tool as it is being edited, not as the row was drawn', () => {
    saveToolLibrary([{ ...makeTool('endmill', 'a', 1), cutting: [{ material: 'softwood', rpm: 0, feed: 0, plungeFeed: 0, stepdown: 6 }] }]);
    openToolLibrary();
    type('Durchmesser', '2');
    type('Schneidenlänge', '8');
    click('Vorschlag', document.querySelector('.cut-row') as HTMLElement);
    expect(loadToolLibrary()[0]).toMatchObject({ diameter: 2, fluteLength: 8, cutting: [{ stepdown: 1 }] });
  });

  it('copies a tool with the next number and deletes after asking', async () => {
    saveToolLibrary([makeTool('endmill', 'a', 3)]);
    openToolLibrary();
    click('Kopieren');
    const lib = loadToolLibrary();
    expect(lib.map((t) => [t.number, t.name])).toEqual([
      [3, 'Schaftfräser 6 mm'],
      [4, 'Schaftfräser 6 mm (Kopie)'],
    ]);
    expect(lib[1].id).not.toBe('a');
    click('Löschen', document.querySelector('.tool-editor') as HTMLElement);
    expect(document.querySelector('[role=alertdialog] h2')?.textContent).toBe('Werkzeug löschen?');
    click('Löschen', document.querySelector('[role=alertdialog]') as HTMLElement);
    await settle();
    expect(loadToolLibrary().map((t) => t.id)).toEqual(['a']);
    expect(document.querySelector('.tool-item.on')?.textContent).toContain('T3');
  });

  it('imports by id: a known tool is replaced in place, invalid entries are reported as skipped', async () => {
    saveToolLibrary([makeTool('endmill', 'a', 1), makeTool('ballnose', 'b', 2)]);
    const incoming: Tool[] = [{ ...makeTool('ballnose', 'a', 1), name: 'Neu A' }, makeTool('chamfer', 'c', 5)];
    const text = writeToolList(incoming).replace('"tools": [', '"tools": [{"id": "x", "name": "Kaputt", "type": "laser"},');
    files.read.mockResolvedValue({ bytes: bytes(text), path: null, fileName: 'w.json' });
    openToolLibrary();
    click('Importieren');
    await settle();
    expect(files.read).toHaveBeenCalledWith('Werkzeugliste', ['json']);
    expect(loadToolLibrary().map((t) => [t.id, t.name])).toEqual([
      ['a', 'Neu A'],
      ['b', 'Kugelfräser 3 mm'],
      ['c', 'Fasenfräser 90°'],
    ]);
    expect(toasts()).toContain('2 Werkzeuge importiert · 1 ungültig übersprungen');
    expect(document.querySelector('.tool-item.on')?.textContent).toContain('Neu A');
  });

  it.each([
    ['a foreign file', '{"format": "pramo-cam", "formatVersion": 1}', 'Import fehlgeschlagen: Die Datei ist keine pramo-Werkzeugliste.'],
    ['broken JSON', '{', 'Import fehlgeschlagen: Die Datei ist kein gültiges JSON.'],
  ])('refuses %s and leaves the library unchanged', async (_name, text, message) => {
    saveToolLibrary([makeTool('endmill', 'a', 1)]);
    files.read.mockResolvedValue({ bytes: bytes(text), path: null, fileName: 'w.json' });
    openToolLibrary();
    click('Importieren');
    await settle();
    expect(toasts()).toContain(message);
    expect(loadToolLibrary().map((t) => t.id)).toEqual(['a']);
  });

  it('does nothing when the file dialog is cancelled, and exports the whole library', async () => {
    saveToolLibrary([makeTool('endmill', 'a', 1)]);
    files.read.mockResolvedValue(null);
    files.write.mockResolvedValue('/tmp/pramo-Werkzeuge.json');
    openToolLibrary();
    click('Importieren');
    await settle();
    expect(toasts()).toEqual([]);
    click('Exportieren');
    await settle();
    expect(files.write).toHaveBeenCalledWith('pramo-Werkzeuge.json', { name: 'Werkzeugliste', extension: 'json' }, writeToolList(loadToolLibrary()));
    expect(toasts()).toContain('Werkzeugliste gespeichert');
  });

  it('in pick mode hands over the chosen tool after closing, and reports any other close as cancel', () => {
    saveToolLibrary([makeTool('endmill', 'a', 1), makeTool('engraver', 'g', 2)]);
    const onPick = vi.fn();
    const onCancel = vi.fn();
    openToolLibrary({ select: 'g', onPick, onCancel });
    expect(document.querySelector('.modal-head h2')?.textContent).toBe('Werkzeug wählen');
    click('Dieses Werkzeug nehmen');
    expect(document.querySelector('.modal')).toBeNull();
    expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ id: 'g' }));
    expect(onCancel).not.toHaveBeenCalled();
    openToolLibrary({ onPick, onCancel });
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onPick).toHaveBeenCalledTimes(1);
  });
});

describe('tool side view', () => {
  it('draws to scale with flute lines for end mills and the tip angle for V tools', () => {
    const mill = drawToolSideView(makeTool('endmill', 'a', 1));
    expect(mill.getAttribute('viewBox')).toBe('0 0 200 300');
    expect(mill.getAttribute('role')).toBe('img');
    // 22 mm flutes on 6 mm: twice round(3.67) = 8 slanted lines.
    expect(mill.querySelectorAll('.tool-flute').length).toBe(8);
    expect([...mill.querySelectorAll('text')].map((t) => t.textContent)).toEqual(['Ø 6', '22', '60']);
    const v = drawToolSideView(makeTool('chamfer', 'c', 2), 150, 220);
    expect(v.getAttribute('viewBox')).toBe('0 0 150 220');
    expect(v.querySelectorAll('.tool-flute').length).toBe(0);
    expect([...v.querySelectorAll('text')].map((t) => t.textContent)).toContain('90°');
    // The sharp V ends in one point at the tip (y = H − 40).
    expect(v.querySelector('.tool-cut')?.getAttribute('d')).toContain('L65 180 L65 180');
  });
});
