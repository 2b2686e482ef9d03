// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSetting } from '../base/page-storage';
import { exportFormats, openExportDialog, type ExportChoice } from './export-dialog';

const dialog = () => document.querySelector<HTMLElement>('.dialog.export-dialog');
const buttonByText = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.export-dialog button')].find((b) => b.textContent?.trim() === text);
const click = (text: string) => {
  const b = buttonByText(text);
  if (!b) throw new Error(`Kein Knopf „${text}“`);
  b.click();
};
const pressed = (label: string) => {
  const group = document.querySelector(`.export-dialog [aria-label="${label}"]`);
  return group?.querySelector('[aria-checked="true"]')?.textContent;
};
const currentCard = () => document.querySelector('.export-format.on')?.getAttribute('data-format');
const cardTitles = () => [...document.querySelectorAll('.export-format-title')].map((t) => t.textContent);
const key = (k: string) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));

beforeEach(() => localStorage.clear());
afterEach(() => {
  document.body.replaceChildren();
});

describe('openExportDialog', () => {
  it('opens a first export of a sketch-only drawing on "Skizze"; after a DXF export the next opens on DXF', async () => {
    let answer = openExportDialog(0, { cad: 0, model: 0, sketch: 4 });
    expect(dialog()?.getAttribute('aria-label')).toBe('Exportieren');
    expect(pressed('Was exportieren?')).toBe('Skizze (4)');
    expect(currentCard()).toBe('png');
    expect(cardTitles()).toEqual(exportFormats.sketch.map((f) => f.title));
    click('Konstruktion (0)');
    expect(cardTitles()).toEqual(['DXF', 'SVG', 'Zeichnung (PDF)']);
    expect(document.querySelector('.export-note')?.textContent).toMatch(/^Skizzen-Ebenen werden nie exportiert\./);
    click('Exportieren');
    expect(await answer).toEqual({ target: 'cad', format: 'dxf', scope: 'all' });
    expect(dialog()).toBeNull();
    expect(loadSetting('export', null)).toMatchObject({ target: 'cad', cadFormat: 'dxf', sketchFormat: 'png', dpi: 300 });

    answer = openExportDialog(0, { cad: 0, model: 0, sketch: 4 });
    expect(pressed('Was exportieren?')).toBe('Konstruktion (0)');
    expect(currentCard()).toBe('dxf');
    key('Escape');
    expect(await answer).toBeNull();
  });

  it('starts with the selection as scope when there is one, and offers no selection without one', async () => {
    let answer = openExportDialog(3, { cad: 5, model: 1, sketch: 0 });
    expect(pressed('Umfang')).toBe('Nur Auswahl (3)');
    click('3D-Modell (1)');
    document.querySelector<HTMLButtonElement>('[data-format="stl"]')?.click();
    click('Exportieren');
    expect(await answer).toEqual({ target: 'model', format: 'stl', scope: 'selection' });

    answer = openExportDialog(0, { cad: 5, model: 1, sketch: 0 });
    expect(pressed('Umfang')).toBe('Alle sichtbaren Ebenen');
    expect(buttonByText('Nur Auswahl')?.disabled).toBe(true);
    // The model target and format were remembered; the scope was not.
    expect(currentCard()).toBe('stl');
    click('Abbrechen');
    expect(await answer).toBeNull();
  });

  it('offers resolution, quality and background for pictures; a JPEG shows and gets white for transparent', async () => {
    localStorage.clear();
    const answer = openExportDialog(0, { cad: 0, model: 0, sketch: 2 });
    click('Transparent');
    click('600 dpi');
    expect(pressed('Hintergrund')).toBe('Transparent');
    document.querySelector<HTMLButtonElement>('[data-format="jpeg"]')?.click();
    expect(pressed('Hintergrund')).toBe('Weiß');
    expect(buttonByText('Transparent')?.disabled).toBe(true);
    const slider = document.querySelector<HTMLInputElement>('input[aria-label="JPEG-Qualität"]');
    expect([slider?.min, slider?.max, slider?.value]).toEqual(['40', '100', '90']);
    slider!.value = '55';
    slider!.dispatchEvent(new Event('input'));
    expect(document.querySelector('.export-quality-value')?.textContent).toBe('55 %');
    document.querySelector<HTMLInputElement>('.export-dialog input[type="checkbox"]')?.click();
    key('Enter');
    const choice = (await answer) as ExportChoice;
    expect(choice).toEqual({ target: 'sketch', format: 'jpeg', scope: 'all', dpi: 600, quality: 0.55, background: 'white', includeCad: true });
    // The transparent background stays remembered for the next PNG.
    expect(loadSetting('export', null)).toMatchObject({ background: 'transparent', sketchFormat: 'jpeg' });
  });

  it('shows no picture options for SVG and PDF sketches, and Enter on a focused button is left to the button', async () => {
    const answer = openExportDialog(0, { cad: 0, model: 0, sketch: 2 });
    document.querySelector<HTMLButtonElement>('[data-format="svg"]')?.click();
    expect(document.querySelector('[aria-label="Auflösung"]')).toBeNull();
    expect(document.querySelector('[aria-label="Hintergrund"]')).not.toBeNull();
    const cancel = buttonByText('Abbrechen')!;
    cancel.focus();
    key('Enter');
    expect(dialog()).not.toBeNull();
    cancel.click();
    expect(await answer).toBeNull();
  });

  it('repairs stored settings of the wrong kind', async () => {
    localStorage.setItem('pramo.cad.export', JSON.stringify({ target: 'model', modelFormat: 'dwg', dpi: 123, quality: 7, background: 'rosa' }));
    const answer = openExportDialog(0, { cad: 1, model: 1, sketch: 1 });
    expect(currentCard()).toBe('step');
    click('Exportieren');
    expect(await answer).toEqual({ target: 'model', format: 'step', scope: 'all' });
    expect(loadSetting('export', null)).toMatchObject({ dpi: 300, quality: 0.9, background: 'dark' });
  });
});
