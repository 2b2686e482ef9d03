// The one floating colour picker: fan, wheel, RGB and HSL tabs, hex field,
// eyedropper, favourite star and colour lists. Every change is reported live;
// the final choice (release, change event, list dot, closing) is marked final.
import { makeElement } from '../base/element';
import { listenForEscape } from '../base/escape-keys';
import { makeIcon } from '../base/icons';
import { loadSetting, saveSetting } from '../base/page-storage';
import { colorFan } from './color-fan';
import { loadColorFavorites, toggleColorFavorite } from './color-favorites';
import { type Hsv, hexToRgb, hslToRgb, hsvToRgb, normalizeHex, rgbToHex, rgbToHsl, rgbToHsv, sameColor } from './color-math';
import { drawWheel, type WheelGrab, wheelCanvasSize, wheelGrabAt, wheelHueAt, wheelSquareAt } from './color-wheel';

export interface PickedColor {
  /** "#rrggbb" */
  readonly color: string;
  /** 0…1 */
  readonly opacity: number;
}

export interface ColorPickerOptions {
  /** false hides the opacity row (layer colours). */
  readonly opacity?: boolean;
}

export interface ColorPickerHandle {
  close(): void;
}

export type PickerTab = 'fan' | 'wheel' | 'rgb' | 'hsl';

const tabs: readonly { id: PickerTab; label: string }[] = [
  { id: 'fan', label: 'Fächer' },
  { id: 'wheel', label: 'Rad' },
  { id: 'rgb', label: 'RGB' },
  { id: 'hsl', label: 'HSL' },
];

export const pickerPalette: readonly string[] = [
  '#f4f4f4', '#9aa0a8', '#3a3d44', '#0a0a0a', '#e0584c', '#ff9f43', '#ffd84d',
  '#6ad08a', '#4fb0ff', '#4f6be6', '#c58cff', '#d97aa6', '#a5784f', '#e8d5b0',
];

let tab: PickerTab | null = null;

function currentTab(): PickerTab {
  if (tab === null) {
    const stored = loadSetting<unknown>('colorTab', 'fan');
    tab = tabs.some((t) => t.id === stored) ? (stored as PickerTab) : 'fan';
  }
  return tab;
}

function setTab(next: PickerTab): void {
  tab = next;
  saveSetting('colorTab', next);
}

const gap = 8;

/** Where the picker goes: below the anchor, else above it, else centred; 8 px inside the window. */
export function pickerPosition(
  anchor: { left: number; top: number; bottom: number },
  size: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number } {
  let left = anchor.left;
  if (left + size.width > view.width - gap) left = view.width - gap - size.width;
  let top = anchor.bottom + gap;
  if (top + size.height > view.height - gap) {
    const above = anchor.top - gap - size.height;
    top = above >= gap ? above : (view.height - size.height) / 2;
  }
  return { left: Math.max(gap, left), top: Math.max(gap, top) };
}

let open: ColorPickerHandle | null = null;

type EyeDropperConstructor = new () => { open(): Promise<{ sRGBHex: string }> };

export function openColorPicker(
  anchor: HTMLElement,
  value: PickedColor,
  recent: readonly string[],
  onChange: (value: PickedColor, final: boolean) => void,
  options: ColorPickerOptions = {},
): ColorPickerHandle {
  open?.close();
  const withOpacity = options.opacity !== false;
  let exact: string | null = normalizeHex(value.color) ?? '#000000';
  let hsv: Hsv = rgbToHsv(hexToRgb(exact));
  let opacity = withOpacity ? value.opacity : 1;

  const color = (): string => exact ?? rgbToHex(hsvToRgb(hsv));
  const picked = (): PickedColor => ({ color: color(), opacity });
  const report = (final: boolean) => onChange(picked(), final);

  // ---- head ----
  const swatch = makeElement('div', { class: 'cp-preview' });
  const hexField = makeElement('input', {
    type: 'text',
    class: 'input cp-hex',
    maxlength: 7,
    'aria-label': 'Hex-Farbcode',
    spellcheck: 'false',
  });
  const star = makeElement('button', { type: 'button', class: 'icon-btn cp-star' }, '★');
  const Dropper = (globalThis as { EyeDropper?: EyeDropperConstructor }).EyeDropper;
  const dropper = makeElement(
    'button',
    {
      type: 'button',
      class: 'icon-btn cp-dropper',
      title: Dropper ? 'Pipette: Farbe vom Bildschirm aufnehmen' : 'Pipette (in diesem Fenster nicht verfügbar)',
      disabled: !Dropper,
    },
    makeIcon('pipette', 18),
  );
  const closeButton = makeElement(
    'button',
    { type: 'button', class: 'icon-btn cp-close', title: 'Schließen', 'aria-label': 'Schließen' },
    makeIcon('close', 18),
  );
  const head = makeElement('div', { class: 'cp-row cp-head' }, swatch, hexField, star, dropper, closeButton);

  // ---- tabs and areas ----
  const tabBar = makeElement('div', { class: 'cp-tabs', role: 'tablist' });
  const tabButtons = tabs.map((t) => {
    const b = makeElement('button', { type: 'button', class: 'btn btn-secondary btn-sm', role: 'tab' }, t.label);
    b.addEventListener('click', () => {
      if (currentTab() === t.id) return;
      setTab(t.id);
      showTab();
      renderLists();
      place();
    });
    tabBar.append(b);
    return b;
  });

  const fan = colorFan((hex, final) => {
    // The release repeats the last live pick: only a different colour is a change.
    if (!final || !sameColor(hex, color())) change(() => setExact(hex));
    if (final) report(true);
  });

  const wheel = makeElement('canvas', { class: 'cp-wheel', width: wheelCanvasSize, height: wheelCanvasSize });
  wheel.style.width = `${wheelCanvasSize / 2}px`;
  wheel.style.height = `${wheelCanvasSize / 2}px`;
  let grab: WheelGrab = null;
  const canvasPoint = (event: PointerEvent): [number, number] => {
    const rect = wheel.getBoundingClientRect();
    const sx = rect.width > 0 ? wheelCanvasSize / rect.width : 2;
    const sy = rect.height > 0 ? wheelCanvasSize / rect.height : 2;
    return [(event.clientX - rect.left) * sx, (event.clientY - rect.top) * sy];
  };
  const wheelMove = (x: number, y: number) => {
    if (grab === 'ring') {
      const h = wheelHueAt(x, y);
      change(() => {
        exact = null;
        hsv = { ...hsv, h };
      });
    } else if (grab === 'square') {
      const { s, v } = wheelSquareAt(x, y);
      change(() => {
        exact = null;
        hsv = { ...hsv, s, v };
      });
    }
  };
  wheel.addEventListener('pointerdown', (event) => {
    const [x, y] = canvasPoint(event);
    grab = wheelGrabAt(x, y);
    if (!grab) return;
    event.preventDefault();
    try {
      wheel.setPointerCapture(event.pointerId);
    } catch {
      /* moves still arrive over the canvas */
    }
    wheelMove(x, y);
  });
  wheel.addEventListener('pointermove', (event) => {
    if (grab) wheelMove(...canvasPoint(event));
  });
  const wheelUp = () => {
    if (!grab) return;
    grab = null;
    report(true);
  };
  wheel.addEventListener('pointerup', wheelUp);
  wheel.addEventListener('pointercancel', wheelUp);

  // ---- sliders ----
  interface Slider {
    readonly input: HTMLInputElement;
    readonly text: HTMLElement;
    readonly suffix: string;
  }
  const sliderArea = makeElement('div', { class: 'cp-sliders' });
  const makeSlider = (label: string, max: number, suffix: string, onInput: () => void): Slider => {
    const input = makeElement('input', { type: 'range', min: 0, max, step: 1, 'aria-label': label });
    const text = makeElement('span', { class: 'cp-slider-value' });
    input.addEventListener('input', onInput);
    input.addEventListener('change', () => report(true));
    sliderArea.append(makeElement('label', { class: 'cp-row' }, makeElement('span', { class: 'cp-slider-label' }, label), input, text));
    return { input, text, suffix };
  };
  const num = (s: Slider) => Number(s.input.value);
  const fromRgb = () =>
    change(() => {
      exact = null;
      hsv = rgbToHsv({ r: num(rgb[0]), g: num(rgb[1]), b: num(rgb[2]) });
    });
  const fromHsl = () =>
    change(() => {
      exact = null;
      hsv = rgbToHsv(hslToRgb({ h: num(hsl[0]), s: num(hsl[1]) / 100, l: num(hsl[2]) / 100 }));
    });
  const rgb: Slider[] = [];
  const hsl: Slider[] = [];
  const buildSliders = () => {
    sliderArea.replaceChildren();
    rgb.length = 0;
    hsl.length = 0;
    if (currentTab() === 'rgb') for (const l of ['R', 'G', 'B']) rgb.push(makeSlider(l, 255, '', fromRgb));
    if (currentTab() === 'hsl') {
      hsl.push(makeSlider('H', 359, '°', fromHsl), makeSlider('S', 100, '%', fromHsl), makeSlider('L', 100, '%', fromHsl));
    }
  };

  // ---- opacity ----
  const opacityInput = makeElement('input', { type: 'range', min: 5, max: 100, step: 1, 'aria-label': 'Deckkraft' });
  const opacityText = makeElement('span', { class: 'cp-opacity-value' });
  opacityInput.addEventListener('input', () => change(() => (opacity = Number(opacityInput.value) / 100)));
  opacityInput.addEventListener('change', () => report(true));
  const opacityRow = withOpacity ? makeElement('label', { class: 'cp-row cp-opacity' }, 'Deckkraft', opacityInput, opacityText) : null;

  const lists = makeElement('div', { class: 'cp-lists' });

  const root = makeElement(
    'div',
    { class: 'color-picker', role: 'dialog', 'aria-label': 'Farbe wählen' },
    head,
    tabBar,
    fan.svg,
    wheel,
    sliderArea,
    opacityRow,
    lists,
  );

  // ---- behaviour ----
  function setExact(hex: string): void {
    exact = hex;
    hsv = rgbToHsv(hexToRgb(hex));
  }

  function refresh(): void {
    const c = color();
    swatch.style.setProperty('--c', c);
    swatch.style.background = c;
    swatch.style.opacity = String(opacity);
    if (document.activeElement !== hexField) hexField.value = c;
    const favorites = loadColorFavorites();
    const isFavorite = favorites.some((f) => sameColor(f, c));
    star.classList.toggle('on', isFavorite);
    star.title = isFavorite ? 'Aus den Favoriten nehmen' : 'Als Favorit merken';
    star.setAttribute('aria-label', star.title);
    fan.mark(c, favorites, withOpacity ? opacity : 1);
    opacityInput.value = String(Math.round(opacity * 100));
    opacityText.textContent = `${Math.round(opacity * 100)} %`;
    if (currentTab() === 'wheel') drawWheel(wheel, hsv);
    const channels = hexToRgb(c);
    const h = rgbToHsl(channels);
    const values = rgb.length ? [channels.r, channels.g, channels.b] : [h.h, h.s * 100, h.l * 100];
    [...rgb, ...hsl].forEach((s, i) => {
      const v = Math.round(values[i]);
      if (document.activeElement !== s.input) s.input.value = String(v);
      s.text.textContent = `${v}${s.suffix}`;
    });
  }

  function change(apply: () => void): void {
    apply();
    refresh();
    report(false);
  }

  function chooseFinal(hex: string): void {
    change(() => setExact(hex));
    report(true);
  }

  function showTab(): void {
    const t = currentTab();
    tabButtons.forEach((b, i) => {
      const on = tabs[i].id === t;
      b.classList.toggle('on', on);
      b.setAttribute('aria-selected', on ? 'true' : 'false');
    });
    root.classList.toggle('cp-wide', t === 'fan');
    fan.svg.style.display = t === 'fan' ? '' : 'none';
    wheel.style.display = t === 'wheel' ? '' : 'none';
    buildSliders();
    sliderArea.style.display = t === 'rgb' || t === 'hsl' ? '' : 'none';
    refresh();
  }

  function renderLists(): void {
    lists.replaceChildren();
    const section = (title: string, colors: readonly string[]) => {
      if (colors.length === 0) return;
      const dots = colors.map((c) =>
        makeElement('button', {
          type: 'button',
          class: 'color-swatch',
          style: `background: ${c}`,
          'aria-label': `Farbe ${c}`,
          title: c,
          onClick: () => chooseFinal(normalizeHex(c) ?? c),
        }),
      );
      lists.append(makeElement('div', { class: 'cp-list-title' }, title), makeElement('div', { class: 'cp-swatches' }, ...dots));
    };
    section('★ Favoriten', loadColorFavorites());
    section('Zuletzt', recent);
    if (currentTab() !== 'fan') section('Palette', pickerPalette);
  }

  hexField.addEventListener('input', () => {
    const hex = normalizeHex(hexField.value);
    if (hex) change(() => setExact(hex));
  });
  hexField.addEventListener('change', () => {
    if (normalizeHex(hexField.value)) report(true);
  });
  star.addEventListener('click', () => {
    toggleColorFavorite(color());
    refresh();
    renderLists();
  });
  dropper.addEventListener('click', () => {
    if (!Dropper) return;
    new Dropper()
      .open()
      .then((result) => {
        const hex = normalizeHex(result.sRGBHex);
        if (hex && !closed) chooseFinal(hex);
      })
      .catch(() => {
        /* a cancelled or refused pick leaves the colour */
      });
  });

  function place(): void {
    const a = anchor.getBoundingClientRect();
    const r = root.getBoundingClientRect();
    const { left, top } = pickerPosition(a, { width: r.width, height: r.height }, { width: window.innerWidth, height: window.innerHeight });
    root.style.left = `${left}px`;
    root.style.top = `${top}px`;
  }

  let closed = false;
  const onOutside = (event: Event) => {
    const target = event.target as Node | null;
    if (target && (root.contains(target) || anchor.contains(target))) return;
    handle.close();
  };
  const stopEscape = listenForEscape(() => handle.close());
  const handle: ColorPickerHandle = {
    close() {
      if (closed) return;
      closed = true;
      stopEscape();
      document.removeEventListener('pointerdown', onOutside, true);
      root.remove();
      if (open === handle) open = null;
      report(true);
    },
  };
  closeButton.addEventListener('click', () => handle.close());

  document.body.append(root);
  showTab();
  renderLists();
  place();
  // The press that opened the picker has passed already: only later presses count.
  document.addEventListener('pointerdown', onOutside, true);
  open = handle;
  report(false);
  return handle;
}
