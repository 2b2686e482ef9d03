// The colour fan: two grey rings and 24 hue rays of seven steps around a core
// that shows the current colour over a checker pattern. Pressing and dragging
// across cells picks live; releasing marks the final choice.
import { makeSvgElement } from '../base/element';
import { hslToRgb, luminance, rgbToHex, sameColor } from './color-math';

export interface FanGeometry {
  readonly size: number;
  readonly core: number;
  /** Inner and outer radius of the neutral ring and of the warm grey ring. */
  readonly grayRings: readonly [readonly [number, number], readonly [number, number]];
  readonly rayStart: number;
  readonly rayStep: number;
}

export const defaultFanGeometry: FanGeometry = { size: 520, core: 48, grayRings: [[54, 77], [79, 102]], rayStart: 110, rayStep: 20 };

/** One fan cell; angles in degrees, 0 at the top, clockwise. */
export interface FanCell {
  readonly hex: string;
  readonly code: string;
  readonly a0: number;
  readonly a1: number;
  readonly r0: number;
  readonly r1: number;
}

const graySteps = 11;
const rays = 24;
/** (lightness, saturation) from the inside out. */
const raySteps: readonly (readonly [number, number])[] = [
  [0.26, 0.62],
  [0.36, 0.72],
  [0.46, 0.8],
  [0.56, 0.82],
  [0.67, 0.78],
  [0.78, 0.7],
  [0.89, 0.6],
];
const rayWidth = 18.5;

const hslHex = (h: number, s: number, l: number): string => rgbToHex(hslToRgb({ h, s, l }));

export function fanCells(g: FanGeometry = defaultFanGeometry): FanCell[] {
  const cells: FanCell[] = [];
  const rings: [string, number, number, readonly [number, number]][] = [
    ['N', 0, 0, g.grayRings[0]],
    ['W', 32, 0.14, g.grayRings[1]],
  ];
  for (const [prefix, hue, saturation, [r0, r1]] of rings) {
    for (let c = 0; c < graySteps; c++) {
      cells.push({
        hex: hslHex(hue, saturation, 0.97 - 0.09 * c),
        code: `${prefix}${c}`,
        a0: (c * 360) / graySteps,
        a1: ((c + 1) * 360) / graySteps,
        r0,
        r1,
      });
    }
  }
  for (let r = 0; r < rays; r++) {
    raySteps.forEach(([l, s], k) => {
      const r0 = g.rayStart + g.rayStep * k;
      cells.push({ hex: hslHex(15 * r, s, l), code: `F${r + 1}-${k + 1}`, a0: 15 * r - 7.5 + 0.6, a1: 15 * r + 7.5 - 0.6, r0, r1: r0 + rayWidth });
    });
  }
  return cells;
}

export const round3 = (x: number): number => Math.round(x * 1000) / 1000;

/** The point at `angle` degrees clockwise from up and `radius` from the centre, rounded for SVG text. */
export function polar(centre: number, angle: number, radius: number): [number, number] {
  const a = (angle * Math.PI) / 180;
  return [round3(centre + radius * Math.sin(a)), round3(centre - radius * Math.cos(a))];
}

/** The ring segment of a cell as an SVG path around the centre. */
export function cellPath(cell: FanCell, centre: number): string {
  const large = cell.a1 - cell.a0 > 180 ? 1 : 0;
  const [x0, y0] = polar(centre, cell.a0, cell.r0);
  const [x1, y1] = polar(centre, cell.a0, cell.r1);
  const [x2, y2] = polar(centre, cell.a1, cell.r1);
  const [x3, y3] = polar(centre, cell.a1, cell.r0);
  return `M${x0} ${y0}L${x1} ${y1}A${cell.r1} ${cell.r1} 0 ${large} 1 ${x2} ${y2}L${x3} ${y3}A${cell.r0} ${cell.r0} 0 ${large} 0 ${x0} ${y0}Z`;
}

/** The cell at a point of the view box, if any. */
export function cellAt(cells: readonly FanCell[], centre: number, x: number, y: number): FanCell | null {
  const r = Math.hypot(x - centre, y - centre);
  let a = (Math.atan2(x - centre, centre - y) * 180) / Math.PI;
  if (a < 0) a += 360;
  for (const c of cells) {
    if (r < c.r0 || r > c.r1) continue;
    for (const angle of [a, a - 360]) if (angle >= c.a0 && angle <= c.a1) return c;
  }
  return null;
}

export interface ColorFan {
  readonly svg: SVGSVGElement;
  /** Shows the colour in the core, outlines its cell and stars the favourites. */
  mark(hex: string, favorites: readonly string[], opacity: number): void;
}

let fanCount = 0;

export function colorFan(onPick: (hex: string, final: boolean) => void, geometry: FanGeometry = defaultFanGeometry): ColorFan {
  const cells = fanCells(geometry);
  const size = geometry.size;
  const centre = size / 2;
  const svg = makeSvgElement('svg', { viewBox: `0 0 ${size} ${size}`, class: 'cp-fan', role: 'listbox', 'aria-label': 'Farbfächer' });
  const patternId = `cp-checker-${++fanCount}`;
  const defs = makeSvgElement('defs', {});
  const pattern = makeSvgElement('pattern', { id: patternId, width: 16, height: 16, patternUnits: 'userSpaceOnUse' });
  pattern.append(
    makeSvgElement('rect', { width: 16, height: 16, fill: '#999' }),
    makeSvgElement('rect', { width: 8, height: 8, fill: '#666' }),
    makeSvgElement('rect', { x: 8, y: 8, width: 8, height: 8, fill: '#666' }),
  );
  defs.append(pattern);
  svg.append(defs);

  const paths = cells.map((cell, i) => {
    const path = makeSvgElement('path', { d: cellPath(cell, centre), fill: cell.hex, 'data-cell': i, role: 'option', class: 'cp-fan-cell' });
    const title = makeSvgElement('title', {});
    title.textContent = `${cell.code} · ${cell.hex}`;
    path.append(title);
    svg.append(path);
    return path;
  });

  const coreRadius = Math.max(0, geometry.core - 4);
  const checker = makeSvgElement('circle', { cx: centre, cy: centre, r: coreRadius, fill: `url(#${patternId})` });
  const core = makeSvgElement('circle', { cx: centre, cy: centre, r: coreRadius, fill: '#000000', class: 'cp-fan-core' });
  if (geometry.core <= 0) {
    checker.setAttribute('display', 'none');
    core.setAttribute('display', 'none');
  }
  svg.append(checker, core);
  const stars = makeSvgElement('g', { class: 'cp-fan-stars', 'pointer-events': 'none' });
  svg.append(stars);

  const cellOf = (event: PointerEvent): FanCell | null => {
    const index = (event.target as Element | null)?.getAttribute?.('data-cell');
    if (index !== null && index !== undefined) return cells[Number(index)] ?? null;
    const rect = svg.getBoundingClientRect();
    if (!(rect.width > 0 && rect.height > 0)) return null;
    return cellAt(cells, centre, ((event.clientX - rect.left) * size) / rect.width, ((event.clientY - rect.top) * size) / rect.height);
  };

  let last: FanCell | null = null;
  let pressed = false;
  svg.addEventListener('pointerdown', (event) => {
    const cell = cellOf(event);
    if (!cell) return;
    event.preventDefault();
    pressed = true;
    last = cell;
    try {
      svg.setPointerCapture(event.pointerId);
    } catch {
      /* capture is a comfort: without it moves still arrive over the fan */
    }
    onPick(cell.hex, false);
  });
  svg.addEventListener('pointermove', (event) => {
    if (!pressed) return;
    const cell = cellOf(event);
    if (cell && cell !== last) {
      last = cell;
      onPick(cell.hex, false);
    }
  });
  const release = () => {
    if (!pressed) return;
    pressed = false;
    if (last) onPick(last.hex, true);
  };
  svg.addEventListener('pointerup', release);
  svg.addEventListener('pointercancel', release);

  return {
    svg,
    mark(hex, favorites, opacity) {
      core.setAttribute('fill', hex);
      core.setAttribute('fill-opacity', String(opacity));
      paths.forEach((path, i) => {
        const on = sameColor(cells[i].hex, hex);
        path.classList.toggle('on', on);
        if (on) {
          path.setAttribute('stroke', luminance(cells[i].hex) > 0.6 ? '#1a1a1a' : '#ffffff');
          path.setAttribute('stroke-width', '3');
        } else {
          path.removeAttribute('stroke');
          path.removeAttribute('stroke-width');
        }
      });
      stars.replaceChildren();
      for (const fav of favorites) {
        const cell = cells.find((c) => sameColor(c.hex, fav));
        if (!cell) continue;
        const [x, y] = polar(centre, (cell.a0 + cell.a1) / 2, (cell.r0 + cell.r1) / 2);
        const star = makeSvgElement('text', {
          x,
          y,
          'text-anchor': 'middle',
          'dominant-baseline': 'central',
          'font-size': 12,
          fill: luminance(cell.hex) > 0.6 ? '#1a1a1a' : '#ffffff',
        });
        star.textContent = '★';
        stars.append(star);
      }
    },
  };
}
