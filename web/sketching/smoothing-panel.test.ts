// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { smoothingPanel } from './smoothing-panel';

describe('smoothing panel', () => {
  it('slider reports n / 100 and shows the percentage; accept calls back', () => {
    const onInput = vi.fn();
    const onAccept = vi.fn();
    const panel = smoothingPanel({ value: 0.42, onInput, onAccept });
    expect(panel.className).toBe('tool-panel smooth-panel');
    const slider = panel.querySelector<HTMLInputElement>('input[aria-label="Glättung"]') as HTMLInputElement;
    expect(slider.value).toBe('42');
    expect(panel.textContent).toContain('exakt');
    expect(panel.textContent).toContain('rund');
    expect(panel.querySelector('.smooth-value')?.textContent).toBe('42 %');
    slider.value = '80';
    slider.dispatchEvent(new Event('input'));
    expect(onInput).toHaveBeenCalledWith(0.8);
    expect(panel.querySelector('.smooth-value')?.textContent).toBe('80 %');
    const accept = panel.querySelector<HTMLButtonElement>('.smooth-accept') as HTMLButtonElement;
    expect(accept.textContent).toBe('Übernehmen');
    expect(accept.querySelector('svg')).not.toBeNull();
    accept.click();
    expect(onAccept).toHaveBeenCalledTimes(1);
    expect(panel.querySelector('.smooth-shape')).toBeNull();
  });

  it.each([
    [false, ' Kreis erkannt – übernehmen?', 'false'],
    [true, '✓ Kreis', 'true'],
  ])('a recognised shape, active %s, reads %s', (active, text, pressed) => {
    const onToggle = vi.fn();
    const panel = smoothingPanel({ value: 0.5, onInput: () => {}, onAccept: () => {}, shape: { label: 'Kreis', active, onToggle } });
    const button = panel.querySelector<HTMLButtonElement>('.smooth-shape') as HTMLButtonElement;
    expect(button.textContent).toBe(text.trim());
    expect(button.title).toBe('Erkannte Form statt Freihandkurve verwenden');
    expect(button.getAttribute('aria-pressed')).toBe(pressed);
    button.click();
    expect(onToggle).toHaveBeenCalledTimes(1);
  });

  it.each([
    [undefined, null],
    [1, null],
    [3, '3 Striche'],
  ])('stroke count %s notes %s', (count, note) => {
    const panel = smoothingPanel({ value: 0, onInput: () => {}, onAccept: () => {}, count });
    expect(panel.querySelector('.smooth-count')?.textContent ?? null).toBe(note);
  });
});
