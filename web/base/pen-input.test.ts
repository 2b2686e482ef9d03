// @vitest-environment happy-dom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { closeNumberPad, openNumberPad } from './handwriting-pad';
import { digitTemplates, templateInk } from './handwriting';
import { handlePenTap, installPenRouting, penKindOf, writeWithPenBridge } from './pen-input';

function field(html: string): HTMLInputElement {
  document.body.innerHTML = html;
  return document.querySelector('input')!;
}

function pointer(type: string, target: EventTarget, init: PointerEventInit) {
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, pointerId: 7, ...init }));
}

/** Writes template strokes on the open pad's canvas with pointer events. */
function writeOnPad(strokes: readonly (readonly (readonly [number, number])[])[]) {
  const canvas = document.querySelector('.hw-canvas')!;
  for (const s of strokes) {
    pointer('pointerdown', canvas, { clientX: s[0][0], clientY: s[0][1], pointerType: 'pen' });
    for (const [x, y] of s.slice(1)) pointer('pointermove', canvas, { clientX: x, clientY: y, pointerType: 'pen' });
    pointer('pointerup', canvas, { pointerType: 'pen' });
  }
}
const digit = (char: string, x: number) =>
  templateInk(digitTemplates.find((t) => t.char === char)!.strokes).map((s) => s.map(([u, v]) => [x + u * 60, 20 + v * 60] as const));
const lowDot = (x: number) => [[[x, 76], [x + 2, 77], [x + 3, 79]] as const];

describe('pen kind of a field', () => {
  const cases: [string, string | null][] = [
    ['<input type="number">', 'number'],
    ['<input inputmode="decimal">', 'number'],
    ['<input type="text">', 'text'],
    ['<input type="number" data-pen="text">', 'text'],
    ['<input type="text" readonly>', null],
    ['<input type="text" disabled>', null],
    ['<input type="checkbox">', null],
    ['<input type="button">', null],
    ['<input type="range">', null],
  ];
  it.each(cases)('%s → %s', (html, kind) => {
    expect(penKindOf(field(html))).toBe(kind);
  });
});

describe('pen routing', () => {
  beforeAll(() => installPenRouting());
  afterEach(() => {
    closeNumberPad();
    vi.useRealTimers();
  });

  it('a pen tap on a number input opens the pad; the written 2,5 is stored as 2.5 with input and change', () => {
    vi.useFakeTimers();
    const input = field('<label><input type="number"><span class="input-suffix">mm</span></label>');
    const events: string[] = [];
    input.addEventListener('input', () => events.push('input'));
    input.addEventListener('change', () => events.push('change'));
    pointer('pointerdown', input, { pointerType: 'pen' });
    expect(input.readOnly).toBe(true);
    pointer('pointerup', input, { pointerType: 'pen' });
    vi.advanceTimersByTime(60);
    expect(input.readOnly).toBe(false);
    expect(document.querySelector('.hw-unit')?.textContent).toBe('mm');
    writeOnPad([...digit('2', 20), ...lowDot(88), ...digit('5', 100)]);
    expect(document.querySelector('.hw-value')?.textContent).toBe('2,5');
    (document.querySelector('.hw-ok') as HTMLButtonElement).click();
    expect(input.value).toBe('2.5');
    expect(events).toEqual(['input', 'change']);
    expect(document.querySelector('.hw-pad')).toBeNull();
  });

  it('a mouse press on a number field is not intercepted', () => {
    vi.useFakeTimers();
    const input = field('<input type="number">');
    pointer('pointerdown', input, { pointerType: 'mouse' });
    pointer('pointerup', input, { pointerType: 'mouse' });
    vi.advanceTimersByTime(100);
    expect(input.readOnly).toBe(false);
    expect(document.querySelector('.hw-pad')).toBeNull();
  });
});

describe('the pad', () => {
  it('accepting empty ink cancels instead of writing an empty value; Escape cancels', () => {
    const anchor = field('<input>');
    const done = vi.fn();
    const cancel = vi.fn();
    openNumberPad({ anchor, unit: '', onDone: done, onCancel: cancel });
    expect(document.querySelector('.hw-value')?.classList.contains('empty')).toBe(true);
    (document.querySelector('.hw-ok') as HTMLButtonElement).click();
    expect(done).not.toHaveBeenCalled();
    expect(cancel).toHaveBeenCalledTimes(1);
    openNumberPad({ anchor, unit: '', onDone: done, onCancel: cancel });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(cancel).toHaveBeenCalledTimes(2);
    expect(document.querySelectorAll('.hw-pad')).toHaveLength(0);
  });

  it('opening a second pad closes the first', () => {
    const anchor = field('<input>');
    openNumberPad({ anchor, unit: '', onDone: () => {} });
    openNumberPad({ anchor, unit: 'cm', onDone: () => {} });
    expect(document.querySelectorAll('.hw-pad')).toHaveLength(1);
    closeNumberPad();
  });
});

describe('the handwriting bridge', () => {
  afterEach(() => {
    delete (globalThis as { QuarvPen?: unknown }).QuarvPen;
  });

  function bridge(answer: string | null) {
    const calls: unknown[][] = [];
    (globalThis as { QuarvPen?: unknown }).QuarvPen = {
      write: (id: number, label: string, text: string, multiline: boolean) => {
        calls.push([label, text, multiline]);
        setTimeout(() => (globalThis as unknown as { __quarvPen: (i: number, t: string | null) => void }).__quarvPen(id, answer), 0);
      },
    };
    return calls;
  }

  it('is null without the bridge', async () => {
    expect(await writeWithPenBridge(field('<input>'))).toBeNull();
  });

  it('sends label and text, and fits the answer to a one-line field', async () => {
    const calls = bridge('  Neue \n  Ebene  mit Text ');
    const input = field('<input aria-label="Ebenenname" maxlength="12" value="Alt">');
    expect(await writeWithPenBridge(input)).toBe('Neue Ebene m');
    expect(calls).toEqual([['Ebenenname', 'Alt', false]]);
  });

  it('a field holding "Unbenannt" is sent empty, and an empty answer then counts as none', async () => {
    const calls = bridge('');
    const input = field('<input placeholder="Name" value=" Unbenannt ">');
    expect(await writeWithPenBridge(input)).toBeNull();
    expect(calls).toEqual([['Name', '', false]]);
  });

  it('handlePenTap on a text field without a bridge just focuses it', () => {
    vi.useFakeTimers();
    const input = field('<input value="abc">');
    handlePenTap(input, null);
    vi.advanceTimersByTime(1);
    expect(document.activeElement).toBe(input);
    vi.useRealTimers();
  });
});
