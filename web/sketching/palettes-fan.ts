// The palette fan: a palette drawn as rings and radial columns of cells
// around the tool wheel. The layout is a pure function of the palette; the
// widget only draws it and reports picks, holds and add buttons to the wheel,
// which decides what they do.
import { makeSvgElement } from '../base/element';
import { cellPath, polar, round3 } from './color-fan';
import { luminance, sameColor } from './color-math';
import type { Palette, PaletteColor, PaletteGroup } from './palettes';
import { maxCustomCells, maxCustomColumns } from './palettes-custom-grid';

const ringStart = 118;
const ringWidth = 20;
const ringGap = 2;
const cellHeight = 18;
const cellDepth = 16.8;
const minColumnWidth = 26;
const maxColumnAngle = 11;
const ringInset = 0.3;
const columnInset = 0.35;
const holdMs = 600;
const holdSlopPx = 8;

/** One cell; angles in degrees, 0 at the top, clockwise; radii in px from the centre. */
export interface PaletteFanCell {
  readonly color: PaletteColor;
  readonly group: PaletteGroup;
  readonly a0: number;
  readonly a1: number;
  readonly r0: number;
  readonly r1: number;
}

/** What an add button adds: a cell to the column at pos, or a column on one side. */
export type PaletteFanAdd =
  | { readonly kind: 'cell'; readonly pos: number }
  | { readonly kind: 'column'; readonly side: -1 | 1 };

export interface PaletteFanAddButton {
  readonly add: PaletteFanAdd;
  /** Centre of the button: angle in degrees and radius. */
  readonly angle: number;
  readonly radius: number;
}

export interface PaletteFanLayout {
  readonly cells: readonly PaletteFanCell[];
  readonly adds: readonly PaletteFanAddButton[];
  readonly outer: number;
}

const byLuminance = (colors: readonly PaletteColor[]): PaletteColor[] =>
  colors.map((c, i) => ({ c, i, l: luminance(c.hex) })).sort((a, b) => a.l - b.l || a.i - b.i).map((x) => x.c);

export function fanLayout(palette: Palette): PaletteFanLayout {
  const cells: PaletteFanCell[] = [];
  const adds: PaletteFanAddButton[] = [];
  const rings = palette.groups.filter((g) => g.ring);
  const columns = palette.groups.filter((g) => !g.ring);

  rings.forEach((group, n) => {
    const r0 = ringStart + (ringWidth + ringGap) * n;
    const k = group.colors.length;
    group.colors.forEach((color, j) => {
      cells.push({ color, group, a0: (360 * j) / k + ringInset, a1: (360 * (j + 1)) / k - ringInset, r0, r1: r0 + ringWidth });
    });
  });

  const s = rings.length ? ringStart + (ringWidth + ringGap) * rings.length + 6 : ringStart;
  const allPlaced = columns.every((g) => g.pos !== undefined);
  const l = allPlaced ? maxColumnAngle : Math.min(maxColumnAngle, 360 / Math.max(1, columns.length));
  const u = Math.max(s, minColumnWidth / ((l * Math.PI) / 180));
  const custom = palette.kind === 'custom';
  const sorted = palette.kind === 'builtin' || palette.kind === 'imported';
  let outer = 0;

  columns.forEach((group, c) => {
    const start = group.pos !== undefined ? (group.pos - 0.5) * l : (-columns.length * l) / 2 + c * l;
    const colors = sorted ? byLuminance(group.colors) : group.colors;
    colors.forEach((color, i) => {
      const r0 = u + cellHeight * i;
      cells.push({ color, group, a0: start + columnInset, a1: start + l - columnInset, r0, r1: r0 + cellDepth });
      outer = Math.max(outer, r0 + cellHeight);
    });
    if (custom && group.pos !== undefined && colors.length < maxCustomCells) {
      const radius = u + cellHeight * colors.length + 8;
      adds.push({ add: { kind: 'cell', pos: group.pos }, angle: start + l / 2, radius });
      outer = Math.max(outer, radius + 10);
    }
  });

  if (custom && allPlaced && columns.length > 0 && columns.length < maxCustomColumns) {
    const positions = columns.map((g) => g.pos as number);
    const first = Math.min(...positions);
    const last = Math.max(...positions);
    adds.push({ add: { kind: 'column', side: -1 }, angle: (first - 1) * l, radius: u + 9 });
    adds.push({ add: { kind: 'column', side: 1 }, angle: (last + 1) * l, radius: u + 9 });
  }

  return { cells, adds, outer: outer > 0 ? outer : s };
}

export interface FanPoint {
  /** Client coordinates of the pointer. */
  readonly x: number;
  readonly y: number;
}

export interface PaletteFanHandlers {
  onPick(color: PaletteColor, point: FanPoint): void;
  onEmpty?(color: PaletteColor, point: FanPoint): void;
  onHold?(color: PaletteColor, point: FanPoint): void;
  onAdd?(add: PaletteFanAdd): void;
}

export interface PaletteFan {
  readonly svg: SVGSVGElement;
  /** Radius of the outermost cell or button. */
  readonly outer: number;
  setRotation(degrees: number): void;
  /** Outlines the cells of the colour and stars the favourite cells. */
  mark(hex: string, favorites: readonly string[]): void;
}

const emptyTip = 'Freies Feld – antippen: eigene Farbe festlegen';

function cellTip(color: PaletteColor): string {
  if (!color.hex) return emptyTip;
  return color.name ? `${color.code} · ${color.name} · ${color.hex}` : `${color.code} · ${color.hex}`;
}

function labelColor(hex: string): string {
  if (!hex) return '#9aa0a8';
  return luminance(hex) > 0.55 ? '#1a1a1a' : '#f4f4f4';
}

/** The turn of a label along the circle, flipped on the lower half so that it reads upright. */
export function labelTurn(angle: number): number {
  const a = ((angle % 360) + 360) % 360;
  return a > 90 && a < 270 ? a + 180 : a;
}

export function paletteFan(palette: Palette, handlers: PaletteFanHandlers): PaletteFan {
  const layout = fanLayout(palette);
  const size = Math.ceil(2 * layout.outer + 8);
  const centre = size / 2;
  const svg = makeSvgElement('svg', { class: 'pfan', width: size, height: size, viewBox: `0 0 ${size} ${size}` });
  // Placed at its anchor point, the fan is centred on it.
  svg.style.marginLeft = `${-size / 2}px`;
  svg.style.marginTop = `${-size / 2}px`;
  const turned = makeSvgElement('g', { class: 'pfan-turn' });
  const marks = makeSvgElement('g', { class: 'pfan-marks', 'pointer-events': 'none' });
  svg.append(turned);

  const paths = layout.cells.map((cell, index) => {
    const empty = cell.color.hex === '';
    const path = makeSvgElement('path', {
      d: cellPath({ hex: cell.color.hex, code: cell.color.code, a0: cell.a0, a1: cell.a1, r0: cell.r0, r1: cell.r1 }, centre),
      class: empty ? 'pfan-cell empty' : 'pfan-cell',
      'data-cell': index,
      // The fan's box lets the pointer through; its cells take it.
      'pointer-events': 'visiblePainted',
    });
    if (empty) {
      path.setAttribute('fill', 'transparent');
      path.setAttribute('stroke', '#9aa0a8');
      path.setAttribute('stroke-dasharray', '3 2');
    } else path.setAttribute('fill', cell.color.hex);
    const title = makeSvgElement('title', {});
    title.textContent = cellTip(cell.color);
    path.append(title);
    const mid = (cell.a0 + cell.a1) / 2;
    const [x, y] = polar(centre, mid, (cell.r0 + cell.r1) / 2);
    const label = makeSvgElement('text', {
      x,
      y,
      class: 'pfan-label',
      'text-anchor': 'middle',
      'dominant-baseline': 'central',
      'pointer-events': 'none',
      fill: labelColor(cell.color.hex),
      transform: `rotate(${round3(labelTurn(mid))} ${x} ${y})`,
    });
    label.textContent = empty ? '+' : cell.color.code;
    turned.append(path, label);
    return path;
  });
  turned.append(marks);

  const pluses: { plus: SVGElement; x: number; y: number }[] = [];
  if (handlers.onAdd) {
    const onAdd = handlers.onAdd;
    for (const button of layout.adds) {
      const [x, y] = polar(centre, button.angle, button.radius);
      const g = makeSvgElement('g', { class: 'pfan-add', role: 'button', 'pointer-events': 'visiblePainted' });
      const title = makeSvgElement('title', {});
      title.textContent = button.add.kind === 'cell' ? 'Feld nach außen anfügen' : 'Neue Spalte daneben anfügen';
      const plus = makeSvgElement('path', { d: `M${x - 4} ${y}H${x + 4}M${x} ${y - 4}V${y + 4}`, class: 'pfan-plus', 'pointer-events': 'none' });
      g.append(title, makeSvgElement('circle', { cx: x, cy: y, r: 8.5 }), plus);
      g.addEventListener('click', (event) => {
        event.stopPropagation();
        onAdd(button.add);
      });
      pluses.push({ plus, x, y });
      turned.append(g);
    }
  }

  const cellOf = (event: Event): PaletteFanCell | null => {
    const index = (event.target as Element | null)?.getAttribute?.('data-cell');
    return index === null || index === undefined ? null : layout.cells[Number(index)] ?? null;
  };
  const pointOf = (event: MouseEvent): FanPoint => ({ x: event.clientX, y: event.clientY });

  let hold: { timer: ReturnType<typeof setTimeout>; x: number; y: number } | null = null;
  const cancelHold = () => {
    if (hold) clearTimeout(hold.timer);
    hold = null;
  };
  // A hold already answered the press; the click that ends it must not pick as well.
  let heldClick = false;
  svg.addEventListener('click', (event) => {
    const cell = cellOf(event);
    if (heldClick) {
      heldClick = false;
      return;
    }
    if (!cell) return;
    if (cell.color.hex) handlers.onPick(cell.color, pointOf(event));
    else handlers.onEmpty?.(cell.color, pointOf(event));
  });
  // A long touch can raise both the hold timer and the browser's context menu; answer it once.
  let held = false;
  svg.addEventListener('contextmenu', (event) => {
    const cell = cellOf(event);
    if (!cell) return;
    event.preventDefault();
    cancelHold();
    if (held) return;
    held = true;
    handlers.onHold?.(cell.color, pointOf(event));
  });

  svg.addEventListener('pointerdown', (event) => {
    cancelHold();
    heldClick = false;
    held = false;
    const cell = cellOf(event);
    if (!cell || !handlers.onHold || (event.pointerType !== 'touch' && event.pointerType !== 'pen')) return;
    const point = pointOf(event);
    const onHold = handlers.onHold;
    hold = {
      x: point.x,
      y: point.y,
      timer: setTimeout(() => {
        hold = null;
        heldClick = true;
        held = true;
        onHold(cell.color, point);
      }, holdMs),
    };
  });
  svg.addEventListener('pointermove', (event) => {
    if (hold && Math.hypot(event.clientX - hold.x, event.clientY - hold.y) > holdSlopPx) cancelHold();
  });
  svg.addEventListener('pointerup', cancelHold);
  svg.addEventListener('pointercancel', cancelHold);

  return {
    svg,
    outer: layout.outer,
    setRotation(degrees) {
      turned.setAttribute('transform', `rotate(${round3(degrees)} ${centre} ${centre})`);
      for (const { plus, x, y } of pluses) plus.setAttribute('transform', `rotate(${round3(-degrees)} ${x} ${y})`);
    },
    mark(hex, favorites) {
      marks.replaceChildren();
      layout.cells.forEach((cell, i) => {
        const filled = cell.color.hex !== '';
        const selected = filled && sameColor(cell.color.hex, hex);
        paths[i].classList.toggle('pfan-sel', selected);
        if (selected) {
          paths[i].setAttribute('stroke', luminance(cell.color.hex) > 0.55 ? '#1a1a1a' : '#ffffff');
          paths[i].setAttribute('stroke-width', '2.5');
        } else if (filled) {
          paths[i].removeAttribute('stroke');
          paths[i].removeAttribute('stroke-width');
        }
        if (!filled || !favorites.some((f) => sameColor(f, cell.color.hex))) return;
        const [x, y] = polar(centre, (cell.a0 + cell.a1) / 2, cell.r1 - 3.5);
        const star = makeSvgElement('text', {
          x,
          y,
          class: 'pfan-star',
          'text-anchor': 'middle',
          'dominant-baseline': 'central',
          fill: luminance(cell.color.hex) > 0.55 ? '#1a1a1a' : '#ffffff',
        });
        star.textContent = '★';
        marks.append(star);
      });
    },
  };
}
