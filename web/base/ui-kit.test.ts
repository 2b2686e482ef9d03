// @vitest-environment happy-dom
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  checkboxField,
  choiceDialog,
  chooseFreeSpot,
  errorText,
  findFreeTop,
  formatFieldNumber,
  hasIcon,
  iconNames,
  isPopupMenuOpen,
  makeElement,
  makeIcon,
  numberField,
  openModal,
  parseFieldNumber,
  popupMenu,
  promptText,
  rectsOverlap,
  relativeTime,
  segmentedField,
  toast,
} from './ui-kit';

const rect = (left: number, top: number, width: number, height: number) =>
  ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top }) as DOMRect;
const fixRect = (el: Element, r: DOMRect) => {
  el.getBoundingClientRect = () => r;
};
const press = (target: EventTarget, type = 'pointerdown') =>
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0 }));
const key = (k: string, target: EventTarget = document) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('makeElement', () => {
  it('leaves out false and null, gives true as an empty attribute and listens to on… functions', () => {
    const seen: string[] = [];
    const el = makeElement(
      'button',
      { class: 'btn btn-primary', disabled: false, title: null, hidden: true, 'data-n': 3, onPointerDown: (e: Event) => seen.push(e.type) },
      'OK',
      null,
      false,
      makeElement('span', {}, 'x'),
    );
    expect(el.className).toBe('btn btn-primary');
    expect(el.hasAttribute('disabled')).toBe(false);
    expect(el.hasAttribute('title')).toBe(false);
    expect(el.getAttribute('hidden')).toBe('');
    expect(el.getAttribute('data-n')).toBe('3');
    expect(el.textContent).toBe('OKx');
    el.dispatchEvent(new Event('pointerdown'));
    expect(seen).toEqual(['pointerdown']);
  });
});

describe('icons', () => {
  it('has the 170 named drawings, each on the 24 grid with the common stroke style', () => {
    expect(iconNames).toHaveLength(170);
    const svg = makeIcon('save', 18);
    expect(svg.getAttribute('width')).toBe('18');
    expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(svg.getAttribute('stroke-width')).toBe('1.6');
    expect(svg.getAttribute('stroke')).toBe('currentColor');
    expect(svg.getAttribute('fill')).toBe('none');
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.innerHTML).toContain('path');
  });

  it('draws letters in a font the program ships, fitted to a length that stays on the grid', () => {
    const here = dirname(fileURLToPath(import.meta.url));
    const css = readFileSync(join(here, 'style.css'), 'utf8');
    const bundled = new Map(
      Array.from(css.matchAll(/@font-face\s*{([^}]*)}/g), (m) => [
        /font-family:\s*'([^']+)'/.exec(m[1])?.[1],
        /src:\s*url\('\/fonts\/([^']+)'\)/.exec(m[1])?.[1],
      ]),
    );
    const labelled = iconNames.filter((name) => makeIcon(name).querySelector('text'));
    expect(labelled).toEqual(expect.arrayContaining(['pencil2H', 'pencilHB', 'pencil2B', 'pencil4B', 'pencil6B']));
    for (const name of labelled) {
      for (const text of makeIcon(name).querySelectorAll('text')) {
        const family = /^'([^']+)'/.exec(text.getAttribute('font-family') ?? '')?.[1];
        const file = bundled.get(family);
        expect(file, `${name}: Schrift ${text.getAttribute('font-family')}`).toBeTruthy();
        expect(existsSync(join(here, '../public/fonts', String(file))), `${name}: ${file}`).toBe(true);
        // Without a fixed length the width of the letters is whatever the resolved font makes it.
        const [x, y, size, length] = ['x', 'y', 'font-size', 'textLength'].map((a) => Number(text.getAttribute(a)));
        expect(text.getAttribute('lengthAdjust'), name).toBe('spacingAndGlyphs');
        expect(length, name).toBeGreaterThan(0);
        expect(x + length, name).toBeLessThanOrEqual(24);
        // Descenders of common sans-serif fonts reach about 0.3 em below the baseline.
        expect(y + 0.3 * size, name).toBeLessThanOrEqual(24);
      }
    }
  });

  it('gives an empty drawing for an unknown name', () => {
    expect(hasIcon('nope')).toBe(false);
    expect(makeIcon('nope').innerHTML).toBe('');
  });
});

describe('relativeTime', () => {
  const now = new Date(2026, 2, 10, 14, 30, 0);
  const ago = (s: number) => new Date(now.getTime() - s * 1000).toISOString();
  it.each([
    [59, 'gerade eben'],
    [-300, 'gerade eben'],
    [90, 'vor 1 Min.'],
    [59 * 60 + 59, 'vor 59 Min.'],
    [2 * 3600, 'heute 12:30'],
    [15 * 3600, 'gestern 23:30'],
    [40 * 3600, '08.03.2026'],
  ])('%d s ago reads %j', (seconds, text) => {
    expect(relativeTime(ago(seconds), now)).toBe(text);
  });
});

describe('errorText', () => {
  it('uses the message of an error and the text form of anything else', () => {
    expect(errorText(new Error('kaputt'))).toBe('kaputt');
    expect(errorText('nein')).toBe('nein');
    expect(errorText(42)).toBe('42');
  });
});

describe('toast', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
  });
  // Let every toast run out so the placement loop ends before the next case.
  afterEach(() => vi.advanceTimersByTime(10_000));
  const shown = () => Array.from(document.querySelectorAll('.toasts .toast')).map((t) => t.textContent);

  it('replaces a shown toast of the same text or key and keeps at most three', () => {
    toast('Gespeichert');
    toast('Gespeichert');
    expect(shown()).toEqual(['Gespeichert']);
    toast('Sync an', 'info', 'sync');
    toast('Sync aus', 'info', 'sync');
    expect(shown()).toEqual(['Gespeichert', 'Sync aus']);
    toast('Drei');
    toast('Vier');
    expect(shown()).toEqual(['Sync aus', 'Drei', 'Vier']);
    expect(document.querySelector('.toast')?.classList.contains('toast-info')).toBe(true);
  });

  it('keeps an info toast 2.8 s and an error toast 6 s, each with a 0.25 s fade', () => {
    toast('Info');
    toast('Fehler', 'error');
    vi.advanceTimersByTime(2799);
    expect(shown()).toEqual(['Info', 'Fehler']);
    vi.advanceTimersByTime(1);
    expect(document.querySelector('.toast-info')?.classList.contains('closing')).toBe(true);
    vi.advanceTimersByTime(250);
    expect(shown()).toEqual(['Fehler']);
    vi.advanceTimersByTime(6000 - 3050 - 1);
    expect(document.querySelector('.toast-error')?.classList.contains('closing')).toBe(false);
    vi.advanceTimersByTime(1 + 250);
    expect(shown()).toEqual([]);
  });

  it('sits at the bottom centre without a workspace', () => {
    toast('Hallo');
    expect(document.querySelector('.toasts')?.classList.contains('top')).toBe(false);
  });

  it('inside a workspace keeps clear of the view titles and the command line', () => {
    const main = makeElement('div', { class: 'ws-main' });
    const title = makeElement('div', { class: 'vp-title' });
    const cmdline = makeElement('div', { class: 'cmdline' });
    const stack = makeElement('div', { class: 'toasts' });
    document.body.append(main, title, cmdline, stack);
    fixRect(main, rect(100, 60, 800, 600));
    fixRect(title, rect(420, 66, 160, 30));
    fixRect(cmdline, rect(300, 100, 400, 40));
    fixRect(stack, rect(0, 0, 240, 44));
    toast('Gespeichert');
    expect(stack.classList.contains('top')).toBe(true);
    expect(stack.style.left).toBe('500px');
    expect(stack.style.top).toBe('146px');
    // The loop follows the views while toasts are shown, then clears notice-first.
    main.classList.add('notice-first');
    vi.advanceTimersByTime(3100);
    vi.advanceTimersByTime(50);
    expect(main.classList.contains('notice-first')).toBe(false);
  });

  it('drops older toasts, then hides the object-info boxes, when no free place exists', () => {
    const main = makeElement('div', { class: 'ws-main' });
    const info = makeElement('div', { class: 'objinfo' });
    const stack = makeElement('div', { class: 'toasts' });
    document.body.append(main, info, stack);
    fixRect(main, rect(0, 0, 400, 100));
    fixRect(info, rect(0, 0, 400, 100));
    fixRect(stack, rect(0, 0, 200, 40));
    toast('Eins');
    toast('Zwei');
    expect(shown()).toEqual(['Zwei']);
    expect(main.classList.contains('notice-first')).toBe(true);
    expect(stack.style.top).toBe('10px');
  });
});

describe('choiceDialog', () => {
  const options = {
    title: 'Änderungen speichern?',
    text: 'Das Projekt hat\nungespeicherte Änderungen.',
    cancelValue: 'cancel',
  };

  it('focuses the first primary button and answers with a button value', async () => {
    const answer = choiceDialog({
      ...options,
      buttons: [
        { value: 'discard', label: 'Verwerfen', kind: 'danger' as const },
        { value: 'save', label: 'Speichern', kind: 'primary' as const },
      ],
    });
    const buttons = document.querySelectorAll<HTMLButtonElement>('.overlay .dialog .dialog-buttons .btn');
    expect(Array.from(buttons).map((b) => b.className)).toEqual(['btn btn-danger', 'btn btn-primary']);
    expect(document.activeElement).toBe(buttons[1]);
    buttons[1].click();
    await expect(answer).resolves.toBe('save');
    expect(document.querySelector('.overlay')?.classList.contains('closing')).toBe(true);
  });

  it('without a primary button sets no focus; Escape answers cancelValue and does not reach other key handlers', async () => {
    const reached = vi.fn();
    document.addEventListener('keydown', reached);
    const answer = choiceDialog({ ...options, buttons: [{ value: 'ok', label: 'OK' }] });
    expect(document.querySelector('.btn')?.className).toBe('btn btn-secondary');
    expect(document.activeElement).toBe(document.body);
    key('Escape');
    await expect(answer).resolves.toBe('cancel');
    expect(reached).not.toHaveBeenCalled();
    document.removeEventListener('keydown', reached);
  });

  it('answers cancelValue on a press on the dimmed area but not on the dialog itself', async () => {
    let result: string | undefined;
    void choiceDialog({ ...options, buttons: [{ value: 'ok', label: 'OK' }] }).then((v) => (result = v));
    press(document.querySelector('.dialog-text')!);
    await Promise.resolve();
    expect(result).toBeUndefined();
    press(document.querySelector('.overlay')!);
    await Promise.resolve();
    expect(result).toBe('cancel');
  });
});

describe('openModal', () => {
  it('calls onClose once, also when the caller closes it from its own button', () => {
    const onClose = vi.fn();
    const modal = openModal('Werkzeuge', { wide: true, onClose });
    expect(modal.root.className).toBe('dialog modal modal-wide');
    const own = makeElement('button', { onClick: () => modal.close() }, 'Fertig');
    modal.foot.appendChild(own);
    own.click();
    modal.close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.overlay')).toBeNull();
  });

  it('closes with Escape and with its close button', () => {
    const a = vi.fn();
    openModal('A', { onClose: a });
    key('Escape');
    expect(a).toHaveBeenCalledTimes(1);
    const b = vi.fn();
    openModal('B', { onClose: b });
    const close = document.querySelector<HTMLButtonElement>('.modal-head button')!;
    expect(close.getAttribute('aria-label')).toBe('Schließen');
    expect(close.title).toBe('Schließen (Esc)');
    close.click();
    expect(b).toHaveBeenCalledTimes(1);
  });

  it('gives Escape to the dialog opened last', async () => {
    const outer = vi.fn();
    openModal('Einstellungen', { onClose: outer });
    const answer = choiceDialog({ title: 'Sicher?', text: '', buttons: [], cancelValue: 'no' });
    key('Escape');
    await expect(answer).resolves.toBe('no');
    expect(outer).not.toHaveBeenCalled();
  });
});

describe('number formatting', () => {
  it.each([
    [1234.5678, 3, '1234,568'],
    [12.5, 3, '12,5'],
    [2, 3, '2'],
    [1.26, 1, '1,3'],
    [NaN, 3, ''],
    [Infinity, 3, ''],
  ])('formatFieldNumber(%d, %d) = %j', (value, decimals, text) => {
    expect(formatFieldNumber(value, decimals)).toBe(text);
  });

  it.each([
    [' 2,25 ', 2.25],
    ['1.5', 1.5],
    ['-3', -3],
    ['1e3', 1000],
    ['', null],
    ['abc', null],
    ['1,2,3', null],
  ])('parseFieldNumber(%j) = %j', (text, value) => {
    expect(parseFieldNumber(text)).toBe(value);
  });
});

describe('numberField', () => {
  const type = (input: HTMLInputElement, text: string) => {
    input.value = text;
    input.dispatchEvent(new Event('change'));
  };

  it('with min 1 and value 0 shows an empty input and validates what is typed', () => {
    const onChange = vi.fn();
    const field = numberField({ label: 'Anzahl', value: 0, min: 1, max: 10, unit: 'mm', warn: true, onChange });
    const input = field.querySelector<HTMLInputElement>('input.input')!;
    const error = field.querySelector('.field-error')!;
    expect(input.value).toBe('');
    expect(input.getAttribute('inputmode')).toBe('decimal');
    expect(field.querySelector('.input-unit .input-suffix')?.textContent).toBe('mm');
    type(input, '0,5');
    expect(error.textContent).toBe('mindestens 1');
    expect(input.classList.contains('invalid')).toBe(true);
    type(input, '12');
    expect(error.textContent).toBe('höchstens 10');
    type(input, 'x');
    expect(error.textContent).toBe('Bitte eine Zahl eingeben');
    expect(onChange).not.toHaveBeenCalled();
    type(input, '2,25');
    expect(onChange).toHaveBeenCalledWith(2.25);
    expect(error.textContent).toBe('');
    expect(input.classList.contains('invalid')).toBe(false);
    expect(input.classList.contains('warn')).toBe(false);
  });

  it('validates on Enter, and its action button puts its number in', () => {
    const onChange = vi.fn();
    const field = numberField({ label: 'Tiefe', value: 3, action: { label: 'Max', onClick: () => 7.125 }, onChange });
    const input = field.querySelector<HTMLInputElement>('input')!;
    expect(input.value).toBe('3');
    input.value = '4';
    input.dispatchEvent(new Event('input'));
    key('Enter', input);
    // The engine follows Enter with a change event: the value is still reported only once.
    input.dispatchEvent(new Event('change'));
    expect(onChange.mock.calls).toEqual([[4]]);
    field.querySelector<HTMLButtonElement>('.btn.btn-secondary.btn-sm')!.click();
    expect(input.value).toBe('7,125');
    expect(onChange).toHaveBeenLastCalledWith(7.125);
  });
});

describe('other fields', () => {
  it('segmentedField redraws before it reports the choice', () => {
    let onAtCall: string | null = null;
    const field = segmentedField('Einheit', 'mm', [{ v: 'mm', label: 'mm' }, { v: 'cm', label: 'cm' }], () => {
      onAtCall = field.querySelector('.seg-btn.on')?.textContent ?? null;
    });
    const buttons = field.querySelectorAll<HTMLButtonElement>('.seg.seg-wide .seg-btn.seg-text');
    expect(buttons[0].classList.contains('on')).toBe(true);
    buttons[1].click();
    expect(onAtCall).toBe('cm');
    expect(buttons[0].classList.contains('on')).toBe(false);
  });

  it('checkboxField reports the new state', () => {
    const onChange = vi.fn();
    const field = checkboxField('Raster', true, onChange);
    document.body.appendChild(field);
    expect(field.className).toBe('check form-check');
    field.querySelector('input')!.click();
    expect(onChange).toHaveBeenCalledWith(false);
  });
});

describe('promptText', () => {
  it.each([
    ['OK', '  Neue Ebene  ', 'Neue Ebene'],
    ['OK', '   ', null],
    ['Enter', 'Kontur', 'Kontur'],
    ['Abbrechen', 'Kontur', null],
    ['Escape', 'Kontur', null],
  ])('%s with %j resolves %j', async (how, text, expected) => {
    const answer = promptText('Ebene umbenennen', 'Name', 'Ebene 1');
    const input = document.querySelector<HTMLInputElement>('.modal-body input')!;
    expect(input.value).toBe('Ebene 1');
    input.value = text;
    input.dispatchEvent(new Event('input'));
    const buttons = Array.from(document.querySelectorAll<HTMLButtonElement>('.modal-foot .btn'));
    if (how === 'Enter') key('Enter', input);
    else if (how === 'Escape') key('Escape');
    else buttons.find((b) => b.textContent === how)!.click();
    await expect(answer).resolves.toBe(expected);
    expect(document.querySelector('.overlay')).toBeNull();
  });
});

describe('popupMenu', () => {
  beforeEach(() => {
    window.innerWidth = 1000;
    window.innerHeight = 700;
  });
  const anchorAt = (r: DOMRect) => {
    const anchor = makeElement('button', {}, 'Menü');
    document.body.appendChild(anchor);
    fixRect(anchor, r);
    return anchor;
  };
  const fixMenuSize = (w: number, h: number) => {
    const original = HTMLElement.prototype.getBoundingClientRect;
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('menu') ? rect(0, 0, w, h) : original.call(this);
    });
  };
  const tick = () => new Promise((r) => setTimeout(r, 0));

  it('builds sections with separators, titles, radio items and hints', () => {
    const anchor = anchorAt(rect(100, 100, 80, 30));
    popupMenu(anchor, [
      { items: [{ label: 'Eins', onSelect: () => {} }] },
      { title: 'Modus', items: [{ label: 'An', checked: true, hint: 'F9', onSelect: () => {} }, { label: 'Aus', checked: false, onSelect: () => {} }] },
    ]);
    const menu = document.querySelector('.menu')!;
    expect(menu.getAttribute('role')).toBe('menu');
    expect(Array.from(menu.children).map((c) => c.className)).toEqual(['menu-item', 'menu-sep', 'menu-title', 'menu-item checked', 'menu-item']);
    const checked = menu.querySelector('.menu-item.checked')!;
    expect(checked.getAttribute('aria-checked')).toBe('true');
    expect(checked.querySelector('.menu-check svg')).not.toBeNull();
    expect(checked.querySelector('.menu-hint')?.textContent).toBe('F9');
    expect(menu.querySelector('.menu-item')!.hasAttribute('aria-checked')).toBe(false);
    expect(anchor.getAttribute('aria-expanded')).toBe('true');
  });

  it('opens below its anchor, and above it at the bottom edge of the window', () => {
    fixMenuSize(240, 200);
    popupMenu(anchorAt(rect(950, 100, 40, 30)), [{ items: [{ label: 'A', onSelect: () => {} }] }]);
    let menu = document.querySelector<HTMLElement>('.menu')!;
    expect([menu.style.left, menu.style.top]).toEqual(['752px', '136px']);
    popupMenu(anchorAt(rect(300, 640, 40, 30)), [{ items: [{ label: 'B', onSelect: () => {} }] }]);
    expect(document.querySelectorAll('.menu')).toHaveLength(1);
    menu = document.querySelector<HTMLElement>('.menu')!;
    expect([menu.style.left, menu.style.top]).toEqual(['300px', '434px']);
  });

  it('closes on a press outside, and neither the press nor its click reaches what lies under the pointer', async () => {
    const anchor = anchorAt(rect(10, 10, 40, 30));
    const below = vi.fn();
    const other = makeElement('button', { onPointerDown: below, onClick: below }, 'Darunter');
    document.body.appendChild(other);
    popupMenu(anchor, [{ items: [{ label: 'A', onSelect: () => {} }] }]);
    await tick();
    press(other);
    other.click();
    expect(below).not.toHaveBeenCalled();
    expect(isPopupMenuOpen()).toBe(false);
    expect(document.querySelector('.menu')).toBeNull();
    expect(anchor.getAttribute('aria-expanded')).toBe('false');
    press(other, 'pointerup');
    await tick();
    other.click();
    expect(below).toHaveBeenCalledTimes(1);
  });

  it('closes before it runs the chosen item, and on Escape', async () => {
    const order: string[] = [];
    popupMenu(anchorAt(rect(10, 10, 40, 30)), [{ items: [{ label: 'A', onSelect: () => order.push(`select open=${isPopupMenuOpen()}`) }] }]);
    document.querySelector<HTMLButtonElement>('.menu-item')!.click();
    expect(order).toEqual(['select open=false']);
    popupMenu(anchorAt(rect(10, 10, 40, 30)), [{ items: [] }]);
    key('Escape');
    expect(isPopupMenuOpen()).toBe(false);
  });
});

describe('placement helpers', () => {
  const r = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });

  it('rectsOverlap is strict and grows by the pad', () => {
    expect(rectsOverlap(r(0, 0, 10, 10), r(10, 0, 20, 10))).toBe(false);
    expect(rectsOverlap(r(0, 0, 10, 10), r(10, 0, 20, 10), 1)).toBe(true);
    expect(rectsOverlap(r(0, 0, 10, 10), r(5, 5, 6, 6))).toBe(true);
  });

  it('findFreeTop steps below each obstacle in turn and gives up past maxBottom', () => {
    const box = { left: 0, right: 100, height: 20 };
    const obstacles = [r(0, 10, 50, 30), r(50, 30, 100, 60)];
    expect(findFreeTop(box, obstacles, 10, 200)).toBe(66);
    expect(findFreeTop(box, obstacles, 10, 80)).toBeNull();
    expect(findFreeTop(box, [], 10, 20)).toBeNull();
  });

  it('chooseFreeSpot prefers a spot free of both lists, then of the hard list, then the least covered', () => {
    const size = { width: 10, height: 10 };
    const spots = [{ left: 0, top: 0 }, { left: 20, top: 0 }, { left: 40, top: 0 }];
    expect(chooseFreeSpot(size, spots, [r(0, 0, 10, 10)], [r(20, 0, 30, 10)])).toEqual(spots[2]);
    expect(chooseFreeSpot(size, spots, [], [], 1)).toEqual(spots[1]);
    expect(chooseFreeSpot(size, spots, [r(0, 0, 10, 10)], [r(20, 0, 50, 10)])).toEqual(spots[1]);
    expect(chooseFreeSpot(size, spots, [r(0, 0, 45, 10), r(45, 0, 50, 5)], [])).toEqual(spots[2]);
  });
});
