// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { colorFan, fanCells } from './color-fan';
import { loadColorFavorites, toggleColorFavorite } from './color-favorites';
import { hexToRgb, hslToRgb, hsvToRgb, luminance, normalizeHex, rgbToHex, rgbToHsl, rgbToHsv } from './color-math';
import { type ColorPickerHandle, type PickedColor, openColorPicker, pickerPosition } from './color-picker';

beforeEach(() => localStorage.clear());

describe('colour math', () => {
  it.each([
    ['#ff0000', { h: 0, s: 1, v: 1 }, { h: 0, s: 1, l: 0.5 }],
    ['#00ff00', { h: 120, s: 1, v: 1 }, { h: 120, s: 1, l: 0.5 }],
    ['#808080', { h: 0, s: 0, v: 128 / 255 }, { h: 0, s: 0, l: 128 / 255 }],
    ['#ff00ff', { h: 300, s: 1, v: 1 }, { h: 300, s: 1, l: 0.5 }],
  ])('%s in HSV and HSL and back', (hex, hsv, hsl) => {
    const rgb = hexToRgb(hex);
    expect(rgbToHsv(rgb)).toEqual(hsv);
    expect(rgbToHsl(rgb)).toEqual(hsl);
    expect(rgbToHex(hsvToRgb(hsv))).toBe(hex);
    expect(rgbToHex(hslToRgb(hsl))).toBe(hex);
  });

  it('rounds and clamps channels to two lower-case digits; reads hex with or without #', () => {
    expect(rgbToHex({ r: 300, g: -4, b: 170.5 })).toBe('#ff00ab');
    expect(normalizeHex(' ABC123 ')).toBe('#abc123');
    expect(normalizeHex('#abc12')).toBeNull();
    expect(luminance('#ffffff')).toBe(1);
  });
});

describe('favourites', () => {
  it('toggles in lower case, newest first; a 41st drops the oldest; stored non-texts are skipped', () => {
    expect(toggleColorFavorite('#AA0000')).toBe(true);
    expect(loadColorFavorites()).toEqual(['#aa0000']);
    expect(toggleColorFavorite('#aa0000')).toBe(false);
    expect(loadColorFavorites()).toEqual([]);
    for (let i = 0; i < 41; i++) toggleColorFavorite(rgbToHex({ r: i, g: 0, b: 0 }));
    const list = loadColorFavorites();
    expect(list).toHaveLength(40);
    expect(list[0]).toBe('#280000');
    expect(list).not.toContain('#000000');
    localStorage.setItem('pramo.cad.colorFavorites', '["#111111", 5, null]');
    expect(loadColorFavorites()).toEqual(['#111111']);
  });
});

describe('colour fan', () => {
  it('holds 190 cells; F1-4 is the red of lightness 0.56 and saturation 0.82', () => {
    const cells = fanCells();
    expect(cells).toHaveLength(190);
    const f14 = cells.find((c) => c.code === 'F1-4');
    expect(f14?.hex).toBe(rgbToHex(hslToRgb({ h: 0, s: 0.82, l: 0.56 })));
    expect(f14).toMatchObject({ r0: 170, r1: 188.5, a0: -6.9, a1: 6.9 });
    expect(cells.find((c) => c.code === 'N0')?.hex).toBe(rgbToHex(hslToRgb({ h: 0, s: 0, l: 0.97 })));
    const fan = colorFan(() => undefined);
    expect(fan.svg.querySelectorAll('path')).toHaveLength(190);
    expect(fan.svg.querySelector('path title')?.textContent).toBe(`N0 · ${cells[0].hex}`);
  });

  it('marks the colour, stars the favourites that are cells', () => {
    const cells = fanCells();
    const fan = colorFan(() => undefined);
    fan.mark(cells[5].hex, [cells[0].hex, '#123457', cells[100].hex], 0.4);
    expect(fan.svg.querySelectorAll('path.on')).toHaveLength(1);
    expect(fan.svg.querySelector('.cp-fan-core')?.getAttribute('fill-opacity')).toBe('0.4');
    const stars = [...fan.svg.querySelectorAll('text')];
    expect(stars.map((s) => s.textContent)).toEqual(['★', '★']);
    expect(stars[0].getAttribute('fill')).toBe('#1a1a1a');
  });
});

describe('colour picker', () => {
  let picker: ColorPickerHandle | null = null;
  let changes: [PickedColor, boolean][] = [];
  let anchor: HTMLElement;

  beforeEach(() => {
    changes = [];
    anchor = document.createElement('button');
    document.body.append(anchor);
  });
  afterEach(() => {
    picker?.close();
    picker = null;
    document.body.replaceChildren();
  });

  const openPicker = (opacity?: boolean) => {
    picker = openColorPicker(anchor, { color: '#336699', opacity: 0.5 }, ['#010203'], (v, f) => changes.push([v, f]), { opacity });
    return document.querySelector('.color-picker') as HTMLElement;
  };
  const pointer = (target: Element, type: string) =>
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1 }));

  it('opening reports the given colour once, live', () => {
    const root = openPicker();
    expect(root.getAttribute('role')).toBe('dialog');
    expect(changes).toEqual([[{ color: '#336699', opacity: 0.5 }, false]]);
    expect((root.querySelector('.cp-hex') as HTMLInputElement).value).toBe('#336699');
  });

  it('a fan press and release reports one final change; a drag over five cells five live ones and one final', () => {
    const root = openPicker();
    const cells = [...root.querySelectorAll('.cp-fan path')];
    changes = [];
    pointer(cells[30], 'pointerdown');
    pointer(cells[30], 'pointerup');
    expect(changes.map(([, f]) => f)).toEqual([false, true]);
    changes = [];
    pointer(cells[40], 'pointerdown');
    for (const i of [41, 42, 43, 44]) pointer(cells[i], 'pointermove');
    pointer(cells[44], 'pointerup');
    expect(changes.map(([, f]) => f)).toEqual([false, false, false, false, false, true]);
    expect(changes[5][0].color).toBe(fanCells()[44].hex);
  });

  it('typing abc123 without # sets #abc123; a malformed entry is ignored', () => {
    const root = openPicker();
    const field = root.querySelector('.cp-hex') as HTMLInputElement;
    field.value = 'abc12';
    field.dispatchEvent(new Event('input'));
    expect(changes).toHaveLength(1);
    field.value = 'abc123';
    field.dispatchEvent(new Event('input'));
    field.dispatchEvent(new Event('change'));
    expect(changes.slice(1)).toEqual([
      [{ color: '#abc123', opacity: 0.5 }, false],
      [{ color: '#abc123', opacity: 0.5 }, true],
    ]);
  });

  it('Escape closes and still reports the current colour as final', () => {
    openPicker();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(document.querySelector('.color-picker')).toBeNull();
    expect(changes[changes.length - 1]).toEqual([{ color: '#336699', opacity: 0.5 }, true]);
  });

  it('a press outside closes; a press inside does not; opening a second picker closes the first', () => {
    const root = openPicker();
    pointer(root, 'pointerdown');
    expect(document.querySelector('.color-picker')).not.toBeNull();
    pointer(document.body, 'pointerdown');
    expect(document.querySelector('.color-picker')).toBeNull();
    openPicker();
    changes = [];
    openPicker();
    expect(document.querySelectorAll('.color-picker')).toHaveLength(1);
    expect(changes[0]).toEqual([{ color: '#336699', opacity: 0.5 }, true]);
  });

  it('without the opacity row the fan core shows the colour opaque and opacity is reported as 1', () => {
    const root = openPicker(false);
    expect(root.querySelector('.cp-opacity')).toBeNull();
    expect(root.querySelector('.cp-fan-core')?.getAttribute('fill-opacity')).toBe('1');
    expect(changes[0][0].opacity).toBe(1);
  });

  it('the star toggles the favourite; list dots choose a colour as final; the eyedropper is off without the platform', () => {
    const root = openPicker();
    const star = root.querySelector('.cp-star') as HTMLButtonElement;
    expect(star.title).toBe('Als Favorit merken');
    star.click();
    expect(loadColorFavorites()).toEqual(['#336699']);
    expect(star.title).toBe('Aus den Favoriten nehmen');
    expect([...root.querySelectorAll('.cp-list-title')].map((t) => t.textContent)).toEqual(['★ Favoriten', 'Zuletzt']);
    changes = [];
    (root.querySelector('[aria-label="Farbe #010203"]') as HTMLButtonElement).click();
    expect(changes[changes.length - 1]).toEqual([{ color: '#010203', opacity: 0.5 }, true]);
    const dropper = root.querySelector('.cp-dropper') as HTMLButtonElement;
    expect(dropper.disabled).toBe(true);
    expect(dropper.title).toBe('Pipette (in diesem Fenster nicht verfügbar)');
  });

  it('the RGB tab shows sliders and the palette and is remembered', () => {
    const root = openPicker();
    const rgbTab = [...root.querySelectorAll('.cp-tabs button')].find((b) => b.textContent === 'RGB') as HTMLButtonElement;
    rgbTab.click();
    expect(root.classList.contains('cp-wide')).toBe(false);
    const sliders = [...root.querySelectorAll('.cp-sliders input')] as HTMLInputElement[];
    expect(sliders.map((s) => s.value)).toEqual(['51', '102', '153']);
    expect([...root.querySelectorAll('.cp-list-title')].map((t) => t.textContent)).toContain('Palette');
    sliders[0].value = '255';
    sliders[0].dispatchEvent(new Event('input'));
    expect(changes[changes.length - 1]).toEqual([{ color: '#ff6699', opacity: 0.5 }, false]);
    expect(localStorage.getItem('pramo.cad.colorTab')).toBe('"rgb"');
  });
});

describe('picker placement', () => {
  const view = { width: 1000, height: 800 };
  const size = { width: 300, height: 400 };
  it.each([
    ['below the anchor', { left: 100, top: 50, bottom: 80 }, { left: 100, top: 88 }],
    ['moved left to stay inside', { left: 900, top: 50, bottom: 80 }, { left: 692, top: 88 }],
    ['above when it does not fit below', { left: 100, top: 600, bottom: 630 }, { left: 100, top: 192 }],
    ['centred when it fits neither way', { left: 100, top: 300, bottom: 500 }, { left: 100, top: 200 }],
  ])('%s', (_name, anchor, expected) => {
    expect(pickerPosition(anchor, size, view)).toEqual(expected);
  });

  it('never closer than 8 px to the left or top edge', () => {
    expect(pickerPosition({ left: 0, top: 0, bottom: 0 }, { width: 2000, height: 2000 }, view)).toEqual({ left: 8, top: 8 });
  });
});
