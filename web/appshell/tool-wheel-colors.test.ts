// @vitest-environment happy-dom
import { watchToasts } from '../base/testing/toast-log';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSetting, saveSetting } from '../base/page-storage';
import { getBrushState, updateBrushState } from '../sketching/brush-state';
import { loadColorFavorites } from '../sketching/color-favorites';
import { loadCustomGrid } from '../sketching/palettes-custom-grid';
import { ToolWheel } from './tool-wheel';
import { chipDirections } from './tool-wheel-colors';

let wheel: ToolWheel;

beforeEach(() => {
  localStorage.clear();
  (window as unknown as { happyDOM: { setViewport(v: { width: number; height: number }): void } }).happyDOM.setViewport({ width: 1440, height: 900 });
  wheel = new ToolWheel(new Map(), () => undefined);
});

afterEach(() => {
  wheel.close();
  document.body.replaceChildren();
});

const chip = (label: string) => [...document.querySelectorAll<HTMLElement>('.wheel-chip')].find((c) => c.getAttribute('aria-label') === label)!;
const toasts = watchToasts();

describe('colour mode', () => {
  it('shows the fan of the base palette with five chips; a tap on a colour makes it the pen colour and a recent colour', () => {
    wheel.open(720, 450);
    (document.querySelector('.wheel-half.bottom') as HTMLElement).click();
    expect(wheel.mode).toBe('colors');
    expect(document.querySelector('.wheel-fan .pfan')).not.toBeNull();
    expect([...document.querySelectorAll('.wheel-chip')].map((c) => c.getAttribute('aria-label'))).toEqual(['Grundpalette', 'Rad schließen', '★', 'Mischen', 'Ablegen']);
    const cell = document.querySelector<SVGPathElement>('.pfan-cell:not(.empty)')!;
    cell.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: 10, clientY: 10 }));
    const hex = cell.getAttribute('fill');
    expect(getBrushState().color).toBe(hex);
    expect(getBrushState().recent[0]).toBe(hex);
  });

  it('★ toggles the pen colour as favourite; putting it in „Meine Farben“ fills the first free cell', () => {
    updateBrushState({ color: '#123456' });
    wheel.open(720, 450);
    wheel.setMode('colors');
    chip('★').click();
    expect(loadColorFavorites()).toEqual(['#123456']);
    expect(chip('★').classList.contains('on')).toBe(true);
    chip('Ablegen').click();
    expect(loadCustomGrid()[0].cells[0]).toBe('#123456');
    expect(toasts()).toContain('In „Meine Farben“ gelegt');
  });

  it('choosing a palette stores it and lets the fan face the screen centre again', () => {
    saveSetting('wheelRotColors', 40);
    wheel = new ToolWheel(new Map(), () => undefined);
    wheel.open(720, 450);
    wheel.setMode('colors');
    chip('Grundpalette').click();
    const items = [...document.querySelectorAll<HTMLElement>('.menu-item')];
    expect(document.querySelector('.menu')?.textContent).toContain('Farbpalette');
    expect(items.map((i) => i.textContent)).toContain('Palette importieren (GPL, CSV, JSON) …');
    items.find((i) => i.textContent === 'Meine Farben')!.click();
    expect(loadSetting('wheelPalette', 'base')).toBe('custom');
    expect(loadSetting('wheelRotColors', 0)).toBeNull();
    expect(chip('Meine Farben')).toBeDefined();
  });

  it('the add buttons of „Meine Farben“ grow a column and add a column beside', () => {
    saveSetting('paletteCustomGrid', [{ pos: 0, cells: ['#000000'] }]);
    saveSetting('wheelPalette', 'custom');
    wheel = new ToolWheel(new Map(), () => undefined);
    wheel.open(720, 450);
    wheel.setMode('colors');
    const add = (title: string) =>
      [...document.querySelectorAll('.pfan-add')].find((g) => g.querySelector('title')?.textContent === title)!.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    add('Feld nach außen anfügen');
    expect(loadCustomGrid()[0].cells).toEqual(['#000000', '']);
    add('Neue Spalte daneben anfügen');
    expect(loadCustomGrid()).toHaveLength(2);
  });
});

it.each([
  [0, () => true, [0, -36, 36, -72, 72]],
  [90, (a: number) => a !== 90, [54, 126, 18, 162, -18]],
])('chips facing %i° take the first free offsets', (towards, inside, expected) => {
  expect(chipDirections(5, towards, inside)).toEqual(expected);
});
