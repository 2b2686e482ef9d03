// Keeps the wheels' texts inside the shapes they belong to. A slot's label stays inside its round
// button in at most two lines; a hub sector's label and value stay inside the sector's part of the
// hub ring, clear of the half buttons in the middle and of the category buttons outside. How wide a
// text is depends on the fonts a machine has, so the texts are measured as drawn and made smaller
// only where they do not fit.
import { wheelGeometry } from './wheel-layout';
import type { HubSector } from './wheel-dom';

/** Space kept between a text and the edge of its shape, in wheel pixels. */
const edgeMarginPx = 1.5;
/** Degrees kept free at either end of a sector, where it meets its neighbour. */
const sectorMarginDeg = 1;
/** Texts are never drawn smaller than this share of their stylesheet size. */
export const smallestTextScale = 0.72;
const scaleStep = 0.02;

const rad = (deg: number) => (deg * Math.PI) / 180;

/** The point lies in the sector's part of the hub ring; hub coordinates: origin at the hub's
 * centre, y downwards, sector angles clockwise from the top. */
export function insideSector(sector: HubSector, x: number, y: number, margin = edgeMarginPx): boolean {
  const r = Math.hypot(x, y);
  if (r < wheelGeometry.hubInner + margin || r > wheelGeometry.hubOuter - margin) return false;
  const to = sector.to < sector.from ? sector.to + 360 : sector.to;
  let a = ((Math.atan2(x, -y) * 180) / Math.PI + 360) % 360;
  if (a < sector.from) a += 360;
  return a >= sector.from + sectorMarginDeg && a <= to - sectorMarginDeg;
}

/** A box of w × h centred at (cx, cy) lies in the sector: its corners and the middles of its sides
 * (the ring's inner edge bulges into a side's middle). */
export function boxInSector(sector: HubSector, cx: number, cy: number, w: number, h: number): boolean {
  for (const fx of [-0.5, 0, 0.5]) {
    for (const fy of [-0.5, 0, 0.5]) {
      if (!insideSector(sector, cx + fx * w, cy + fy * h)) return false;
    }
  }
  return true;
}

export interface SectorPlace {
  /** Share of the stylesheet size the text is drawn at. */
  readonly scale: number;
  /** Centre of the text block in hub coordinates. */
  readonly x: number;
  readonly y: number;
}

const candidateCache = new Map<string, { x: number; y: number }[]>();

/** Centres a text block may take in a sector, nearest to its middle at radius 62.5 first. */
function candidates(sector: HubSector): { x: number; y: number }[] {
  const key = `${sector.from}/${sector.to}`;
  const cached = candidateCache.get(key);
  if (cached) return cached;
  const to = sector.to < sector.from ? sector.to + 360 : sector.to;
  const mid = (sector.from + to) / 2;
  const home = { x: 62.5 * Math.sin(rad(mid)), y: -62.5 * Math.cos(rad(mid)) };
  const out: { x: number; y: number; d: number }[] = [];
  for (let r = wheelGeometry.hubInner + 4; r <= wheelGeometry.hubOuter - 4; r += 2) {
    for (let a = sector.from; a <= to; a += 2) {
      const x = r * Math.sin(rad(a));
      const y = -r * Math.cos(rad(a));
      out.push({ x, y, d: Math.hypot(x - home.x, y - home.y) });
    }
  }
  out.sort((p, q) => p.d - q.d);
  const list = out.map(({ x, y }) => ({ x, y }));
  candidateCache.set(key, list);
  return list;
}

/**
 * Where and how large a text block of w × h (wheel pixels at its stylesheet size) goes in a sector:
 * the largest scale down to `smallestTextScale` at which it fits somewhere, at the fitting centre
 * nearest to the sector's middle at radius 62.5. Null when it does not fit even at the smallest.
 */
export function placeInSector(sector: HubSector, w: number, h: number): SectorPlace | null {
  const spots = candidates(sector);
  const scales: number[] = [];
  for (let scale = 1; scale >= smallestTextScale - 1e-9; scale -= scaleStep) scales.push(scale);
  const at = (i: number) => {
    const spot = spots.find((p) => boxInSector(sector, p.x, p.y, w * scales[i], h * scales[i]));
    return spot ? { scale: scales[i], x: spot.x, y: spot.y } : null;
  };
  const full = at(0);
  if (full) return full;
  // A smaller block fits wherever a larger one does, so the largest scale that fits is searched by halving.
  let best = at(scales.length - 1);
  if (!best) return null;
  let lo = 0;
  let hi = scales.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    const p = at(mid);
    if (p) {
      best = p;
      hi = mid;
    } else lo = mid;
  }
  return best;
}

/** The text's lines as drawn, relative to the centre of `frame`, in the frame's own pixels (the
 * wheel is scaled and may still be growing in its opening animation). */
function linesAround(text: Element, frame: HTMLElement, ownWidth: number): DOMRect[] {
  const box = frame.getBoundingClientRect();
  if (box.width <= 0 || ownWidth <= 0) return [];
  const k = box.width / ownWidth;
  const cx = box.left + box.width / 2;
  const cy = box.top + box.height / 2;
  const range = document.createRange();
  range.selectNodeContents(text);
  return [...range.getClientRects()]
    .filter((r) => r.width > 0.5 && r.height > 0.5)
    .map((r) => new DOMRect((r.left - cx) / k, (r.top - cy) / k, r.width / k, r.height / k));
}

/** Distinct text lines: a soft hyphen at a break is drawn as a box of its own on the same line. */
function lineCount(lines: readonly DOMRect[]): number {
  const tops: number[] = [];
  for (const l of lines) if (!tops.some((t) => Math.abs(t - l.top) < l.height / 2)) tops.push(l.top);
  return tops.length;
}

const canMeasure = () => typeof document.createRange === 'function' && typeof Range !== 'undefined' && 'getClientRects' in Range.prototype;

/**
 * Makes a slot's label smaller, in half-pixel steps down to the smallest size, until it takes at
 * most two lines that lie inside the round button. Labels that fit keep the stylesheet's size.
 */
export function fitSlotLabel(button: HTMLElement): void {
  const label = button.querySelector<HTMLElement>('.wheel-label');
  if (!label || !canMeasure() || button.offsetWidth <= 0) return;
  // A freshly drawn label has no size of its own; leaving it untouched lets the labels of a wheel be
  // measured in one layout pass, and only those that do not fit are laid out again.
  if (label.style.fontSize) label.style.fontSize = '';
  const radius = button.offsetWidth / 2 - 1 - edgeMarginPx;
  const fits = () => {
    const lines = linesAround(label, button, button.offsetWidth);
    if (lines.length === 0) return true;
    if (lineCount(lines) > 2) return false;
    return lines.every((l) =>
      [
        [l.left, l.top],
        [l.right, l.top],
        [l.left, l.bottom],
        [l.right, l.bottom],
      ].every(([x, y]) => Math.hypot(x, y) <= radius),
    );
  };
  if (fits()) return;
  const base = parseFloat(getComputedStyle(label).fontSize);
  if (!(base > 0)) return;
  for (let size = base - 0.5; size >= base * smallestTextScale - 1e-9; size -= 0.5) {
    label.style.fontSize = `${size}px`;
    if (fits()) return;
  }
}

/**
 * Puts a hub sector's text block (its label and value lines, drawn upright in an absolutely placed
 * element of the hub box) inside the sector: at its stylesheet size when it fits, else as large as it
 * fits; a label that has soft hyphens may break at one into two lines when that lets it stay larger.
 * Without layout (no measured width) the block stays at the sector's middle.
 */
export function fitSectorText(block: HTMLElement, sector: HubSector): void {
  const size = wheelGeometry.hubSize;
  const place = (p: SectorPlace) => {
    block.style.left = `${size / 2 + p.x}px`;
    block.style.top = `${size / 2 + p.y}px`;
    block.style.transform = p.scale === 1 ? 'translate(-50%, -50%)' : `translate(-50%, -50%) scale(${p.scale.toFixed(3)})`;
  };
  const to = sector.to < sector.from ? sector.to + 360 : sector.to;
  const mid = rad((sector.from + to) / 2);
  place({ scale: 1, x: 62.5 * Math.sin(mid), y: -62.5 * Math.cos(mid) });
  if (block.offsetWidth <= 0) return;
  const label = block.querySelector<HTMLElement>('.wheel-sector-label');
  // The label as given, with its soft hyphens; a refit after a change of the value starts from it.
  const whole = (block.dataset.label ??= label?.textContent ?? '');
  const breaks = [...whole.matchAll(/\u00ad/g)].map((m) => m.index ?? 0);
  // Every way of showing the label: unbroken, or broken at one of its soft hyphens.
  const variants: (() => void)[] = [() => label && (label.textContent = whole.replace(/\u00ad/g, ''))];
  for (const at of breaks) {
    variants.push(() => {
      if (!label) return;
      const head = whole.slice(0, at).replace(/\u00ad/g, '');
      const tail = whole.slice(at + 1).replace(/\u00ad/g, '');
      label.replaceChildren(`${head}-`, document.createElement('br'), tail);
    });
  }
  // The hub is drawn anew with every change of the wheel, mostly with the same texts.
  const key = `${sector.id}|${whole}|${block.querySelector('.wheel-value')?.textContent ?? ''}`;
  const known = fitCache.get(key);
  if (known) {
    variants[known.variant]();
    place(known.p);
    return;
  }
  let chosen: { variant: number; p: SectorPlace } | null = null;
  for (let i = 0; i < variants.length; i++) {
    variants[i]();
    const p = placeInSector(sector, block.offsetWidth, block.offsetHeight);
    if (p && (chosen === null || p.scale > chosen.p.scale + 1e-9)) chosen = { variant: i, p };
    if (chosen?.p.scale === 1) break;
  }
  if (chosen === null) {
    variants[0]();
    const smallest = placeInSector(sector, 0, 0);
    if (smallest) place({ ...smallest, scale: smallestTextScale });
    return;
  }
  variants[chosen.variant]();
  place(chosen.p);
  if (fitCache.size > 500) fitCache.clear();
  fitCache.set(key, chosen);
}

const fitCache = new Map<string, { variant: number; p: SectorPlace }>();

/** Fits the labels of every slot of a drawn wheel. */
export function fitWheelLabels(ring: HTMLElement): void {
  for (const slot of ring.querySelectorAll<HTMLElement>('.wheel-slot')) fitSlotLabel(slot);
}
