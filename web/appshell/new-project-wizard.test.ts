// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSettings, saveSettings } from '../base/app-settings';
import { saveUserTemplate } from './area-templates';
import { newProjectWizard, proportionIcon } from './new-project-wizard';

const button = (text: string): HTMLButtonElement => {
  const found = [...document.querySelectorAll<HTMLButtonElement>('.wizard button')].find((b) => b.textContent?.includes(text));
  if (!found) throw new Error(`no button ${text}`);
  return found;
};
const selected = () => document.querySelector('.wizard .template.on, .wizard .free.on')?.textContent ?? '';
const input = (label: string) => document.querySelector<HTMLInputElement>(`.wizard input[aria-label="${label}"]`)!;
const type = (label: string, text: string) => {
  const el = input(label);
  el.value = text;
  el.dispatchEvent(new Event('input'));
};
const errorLine = () => document.querySelector('.wizard .field-error')?.textContent ?? '';

beforeEach(() => localStorage.clear());
afterEach(() => document.body.replaceChildren());

describe('new-project wizard', () => {
  it('creates the defaults: the name, mm and the milling bed; remembers unit and template', async () => {
    const result = newProjectWizard();
    expect(document.querySelector('.overlay.overlay-pinned .wizard')).not.toBeNull();
    button('Weiter').click();
    expect(selected()).toContain('Mein Fräsbett');
    button('Erstellen').click();
    expect(await result).toEqual({
      name: 'Unbenannt',
      unit: 'mm',
      workArea: { name: 'Mein Fräsbett', widthMm: 1000, depthMm: 600, templateId: 'fraesbett' },
    });
    expect(loadSettings().lastTemplateId).toBe('fraesbett');
  });

  it('opens in the pixel kind with Insta Story when px is stored, unless the last template is a pixel one', async () => {
    saveSettings({ defaultUnit: 'px', lastTemplateId: 'a4-quer' });
    const first = newProjectWizard();
    button('Weiter').click();
    expect(selected()).toContain('Insta Story');
    button('Zurück').click();
    button('Abbrechen').click();
    expect(await first).toBeNull();
    document.body.replaceChildren();

    saveSettings({ lastTemplateId: 'px-fullhd' });
    const second = newProjectWizard();
    button('Weiter').click();
    expect(selected()).toContain('Full HD');
    button('Erstellen').click();
    expect((await second)?.unit).toBe('px');
  });

  it('a last template naming a deleted user template selects the default', async () => {
    saveSettings({ lastTemplateId: 'eigen-weg' });
    const result = newProjectWizard();
    button('Weiter').click();
    expect(selected()).toContain('Mein Fräsbett');
    button('Erstellen').click();
    expect((await result)?.workArea.templateId).toBe('fraesbett');
  });

  it('a free pixel size 1080 x 1920 gives 285.75 x 508 mm', async () => {
    const result = newProjectWizard();
    button('Pixel').click();
    button('Eigene Größe').click();
    type('Breite', '1080');
    type('Höhe', '1920');
    button('Erstellen').click();
    const area = (await result)!.workArea;
    expect(area.widthMm).toBeCloseTo(285.75, 9);
    expect(area.depthMm).toBeCloseTo(508, 9);
    expect(area.name).toBe('Eigene Größe');
  });

  it.each([
    ['0,05', '100'],
    ['breit', '100'],
  ])('a free size %s x %s shows the error and keeps the dialog open', async (w, d) => {
    const result = newProjectWizard();
    button('Weiter').click();
    button('Eigene Größe').click();
    type('Länge (X)', w);
    type('Breite (Y)', d);
    button('Erstellen').click();
    expect(errorLine()).toBe('Bitte Länge und Breite als Zahl eingeben (z. B. 600).');
    expect(document.querySelector('.wizard')).not.toBeNull();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(await result).toBeNull();
  });

  it('a free size in cm is read in cm; saving it as a template with an empty name stores "Eigene Vorlage" and names the area "Eigene Größe"', async () => {
    const result = newProjectWizard();
    button('Zentimeter').click();
    button('Weiter').click();
    button('Eigene Größe').click();
    type('Länge (X)', '60');
    type('Breite (Y)', '40');
    const check = document.querySelector<HTMLInputElement>('.wizard input[type="checkbox"]')!;
    check.checked = true;
    check.dispatchEvent(new Event('change'));
    button('Erstellen').click();
    const r = (await result)!;
    expect(r.unit).toBe('cm');
    expect(r.workArea).toMatchObject({ name: 'Eigene Größe', widthMm: 600, depthMm: 400 });
    const stored = JSON.parse(localStorage.getItem('pramo.cad.templates')!);
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ name: 'Eigene Vorlage', widthMm: 600, depthMm: 400, kind: 'metric' });
    expect(r.workArea.templateId).toBe(stored[0].id);
    expect(loadSettings()).toMatchObject({ defaultUnit: 'cm', lastTemplateId: stored[0].id });
  });

  it('deleting the selected user template selects the default', async () => {
    const mine = saveUserTemplate('Groß', 2000, 1000);
    saveSettings({ lastTemplateId: mine.id });
    const result = newProjectWizard();
    button('Weiter').click();
    expect(selected()).toContain('Groß');
    document.querySelector<HTMLElement>('.wizard .template.on .template-delete')!.click();
    expect(selected()).toContain('Mein Fräsbett');
    button('Erstellen').click();
    expect((await result)?.workArea.templateId).toBe('fraesbett');
  });

  it('draws the proportion with sides of at least 6 px', () => {
    const rect = proportionIcon(1000, 50).firstElementChild as HTMLElement;
    expect(rect.style.width).toBe('40px');
    expect(rect.style.height).toBe('6px');
  });
});
