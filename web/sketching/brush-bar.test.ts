// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { brushOrder } from '../strokes/brushes';
import { defaultBrushState, getBrushState, updateBrushState } from './brush-state';
import { createBrushBar } from './brush-bar';
import { createColorSwatch } from './brush-bar-swatch';
import type { PickedColor } from './color-picker';

const picker = vi.hoisted(() => ({
  calls: [] as { value: PickedColor; recent: readonly string[]; onChange: (v: PickedColor, final: boolean) => void }[],
}));
vi.mock('./color-picker', () => ({
  openColorPicker: (_anchor: HTMLElement, value: PickedColor, recent: readonly string[], onChange: (v: PickedColor, final: boolean) => void) => {
    picker.calls.push({ value, recent, onChange });
    return { close() {} };
  },
}));

const flushObservers = () => new Promise((resolve) => setTimeout(resolve, 0));

function slide(bar: HTMLElement, label: string, value: number): void {
  const input = bar.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`);
  if (!input) throw new Error(`no slider ${label}`);
  input.value = String(value);
  input.dispatchEvent(new Event('input'));
}

const valueTexts = (bar: HTMLElement) => [...bar.querySelectorAll('.brush-value')].map((e) => e.textContent);

beforeEach(() => {
  localStorage.clear();
  document.body.innerHTML = '';
  picker.calls.length = 0;
  updateBrushState(defaultBrushState());
});

describe('brush bar', () => {
  it('offers every pen in order with the current one pressed, and a press changes the pen', () => {
    const bar = document.body.appendChild(createBrushBar({}));
    expect(bar.className).toBe('tool-panel brush-bar');
    const group = bar.querySelector('[role="radiogroup"]');
    expect(group?.getAttribute('aria-label')).toBe('Pinsel');
    const buttons = [...bar.querySelectorAll<HTMLButtonElement>('[role="radio"]')];
    expect(buttons.map((b) => b.title)).toHaveLength(brushOrder.length);
    expect(buttons[0].title).toBe('Bleistift');
    expect(buttons[0].getAttribute('aria-checked')).toBe('true');
    const ink = buttons[brushOrder.indexOf('ink')];
    ink.click();
    expect(getBrushState().brush).toBe('ink');
    expect(ink.getAttribute('aria-checked')).toBe('true');
    expect(buttons[0].getAttribute('aria-checked')).toBe('false');
    expect(valueTexts(bar)[0]).toBe('1,2 mm');
  });

  it('leaves out the pen choice when asked', () => {
    const bar = createBrushBar({ kinds: false });
    expect(bar.querySelector('[role="radiogroup"]')).toBeNull();
    expect(bar.querySelectorAll('input[type="range"]')).toHaveLength(3);
  });

  it('sliders set width, opacity and smoothing of the current pen only', () => {
    updateBrushState({ brush: 'fineliner' });
    const bar = document.body.appendChild(createBrushBar({}));
    const slider = bar.querySelector<HTMLInputElement>('input[aria-label="Strichglättung"]');
    expect(slider?.title).toBe('Strichglättung: ruhigere Linien bei zittriger Hand');
    expect(valueTexts(bar)).toEqual(['0,35 mm', '100 %', '30 %']);
    const graphite = getBrushState().width.graphite;
    slide(bar, 'Strichbreite', 50);
    slide(bar, 'Deckkraft', 40);
    slide(bar, 'Strichglättung', 75);
    const s = getBrushState();
    expect(s.width.fineliner).toBe(1.73);
    expect(s.width.graphite).toBe(graphite);
    expect(s.opacity.fineliner).toBe(0.4);
    expect(s.stabilizer).toBe(0.75);
    expect(valueTexts(bar)).toEqual(['1,7 mm', '40 %', '75 %']);
  });

  it('keeps the dragged slider element while the state changes', () => {
    const bar = document.body.appendChild(createBrushBar({}));
    const before = bar.querySelector('input[aria-label="Strichbreite"]');
    slide(bar, 'Strichbreite', 20);
    expect(bar.querySelector('input[aria-label="Strichbreite"]')).toBe(before);
  });

  it('stops following the brush state once removed, and when built but never shown', async () => {
    const hidden = createBrushBar({});
    const shown = document.body.appendChild(createBrushBar({}));
    await flushObservers();
    updateBrushState({ stabilizer: 0.5 });
    expect(valueTexts(shown)[2]).toBe('50 %');
    expect(valueTexts(hidden)[2]).toBe('30 %');
    shown.remove();
    await flushObservers();
    updateBrushState({ stabilizer: 0.9 });
    expect(valueTexts(shown)[2]).toBe('50 %');
  });
});

describe('colour swatch', () => {
  it('shows colour and pen opacity and follows the brush state', () => {
    const swatch = document.body.appendChild(createColorSwatch('big'));
    expect(swatch.className).toBe('color-swatch big');
    expect(swatch.title).toBe('Farbe wählen');
    updateBrushState({ color: '#123456', brush: 'marker', opacity: { ...getBrushState().opacity, marker: 0.5 } });
    expect(swatch.style.getPropertyValue('--c')).toBe('#123456');
    expect(swatch.style.getPropertyValue('--o')).toBe('0.5');
  });

  it('opens the picker with colour, opacity and recent colours; changes apply live, the final one is recorded', () => {
    updateBrushState({ brush: 'ink', recent: ['#ff0000'] });
    const swatch = document.body.appendChild(createColorSwatch());
    swatch.click();
    expect(picker.calls).toHaveLength(1);
    const call = picker.calls[0];
    expect(call.value).toEqual({ color: '#e8e8e8', opacity: 1 });
    expect(call.recent).toEqual(['#ff0000']);
    const graphite = getBrushState().opacity.graphite;
    call.onChange({ color: '#00aa00', opacity: 0.3 }, false);
    expect(getBrushState()).toMatchObject({ color: '#00aa00', recent: ['#ff0000'] });
    expect(getBrushState().opacity.ink).toBe(0.3);
    expect(getBrushState().opacity.graphite).toBe(graphite);
    call.onChange({ color: '#0000aa', opacity: 0.3 }, true);
    expect(getBrushState().recent).toEqual(['#0000aa', '#ff0000']);
  });
});
