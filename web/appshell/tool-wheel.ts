// The tool wheel: a radial menu at a point of the screen with the commands by category, the brushes,
// the recently used tools and brushes, the user's own pens and eight favourite slots around a hub
// for the current pen's width, opacity, smoothing, straight mode and brush; and a colour mode with
// the palette fan. It exists while it is open; the open category, the rotations and the palette are
// stored settings and survive closing and reloading.
import { makeElement } from '../base/element';
import { hasIcon, makeIcon } from '../base/icons';
import { saveSetting } from '../base/page-storage';
import { popupMenu, type MenuItem } from '../base/popup-menu';
import { promptText } from '../base/prompt-text';
import { toast } from '../base/toast';
import { formatFieldNumber } from '../base/field-number';
import type { CommandDefinition } from '../commands/command-types';
import { loadRecentBrushes, loadRecentTools } from '../commands/recent-lists';
import { formatWidth, sliderFromWidth, widthFromSlider } from '../sketching/brush-bar-width';
import { getBrushState, onBrushStateChange, updateBrushState } from '../sketching/brush-state';
import {
  addPenPreset,
  applyPenPreset,
  deletePenPreset,
  loadPenPresets,
  maxPenPresets,
  presetFromBrush,
  updatePenPreset,
  type PenPreset,
} from '../sketching/pen-presets';
import { brushDefs, brushOrder, isBrushId, pencilGrades, type BrushId } from '../strokes/brushes';
import {
  favouriteCount,
  loadFavourites,
  loadToolWheelSettings,
  resetFavourites,
  setFavourite,
  toolWheelCategories,
  type ToolCategory,
  type ToolCategoryId,
} from './tool-wheel-categories';
import {
  bindHold,
  bindTurning,
  claimOpenWheel,
  currentScreen,
  hubSectors,
  makeBackdrop,
  placeSlot,
  polar,
  releaseOpenWheel,
  sectorPath,
  slotButton,
  softHyphenated,
  svgElement,
  type HubSector,
} from './wheel-dom';
import { fitSectorText, fitWheelLabels } from './wheel-label-fit';
import { categoryRing, categoryRows, closeChipSpot, evenRows, itemArc, wheelCentre, wheelGeometry, wheelScale, type WheelFrame, type WheelPoint } from './wheel-layout';

export interface WheelItem {
  readonly label: string;
  readonly title: string;
  /** Icon name; null shows a plus sign. */
  readonly icon: string | null;
  readonly on?: boolean;
  /** Colour dot. */
  readonly swatch?: string;
  onSelect(anchor: HTMLElement): void;
  onAssign?(anchor: HTMLElement): void;
}

export type ToolWheelMode = 'tools' | 'colors';

/** What colour mode draws into the wheel; supplied by the colour-mode module once it is loaded. */
export interface ColorModeRenderer {
  (wheel: ToolWheel, layer: HTMLElement, towardsCentre: number): void;
}

let colorModeRenderer: ColorModeRenderer | null = null;

export function setColorModeRenderer(renderer: ColorModeRenderer | null): void {
  colorModeRenderer = renderer;
}

/** The icon of a brush: its own drawing, else that of its family. */
export function brushIcon(id: string): string {
  if (hasIcon(id)) return id;
  if ((pencilGrades as readonly string[]).includes(id)) return 'pencilHB';
  if (id.startsWith('fineliner')) return 'fineliner';
  return 'brush';
}

const brushLabel = (id: string): string => brushDefs[id]?.label ?? id;
const dragTip = (label: string) => `${label} – gedrückt halten und nach oben/rechts ziehen = mehr`;
const sameColor = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();
const near = (a: number, b: number) => Math.abs(a - b) <= 1e-6;

/** True when the preset equals the current pen: same brush, same colour ignoring case, width and opacity within 1e-6. */
export function isCurrentPen(p: PenPreset): boolean {
  const cur = presetFromBrush(getBrushState());
  return p.brush === cur.brush && sameColor(p.color, cur.color) && near(p.width, cur.width) && near(p.opacity, cur.opacity);
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The hub's value of a sector on the 0 … 100 scale. */
function sliderValue(id: string): number {
  const s = getBrushState();
  if (id === 'width') return sliderFromWidth(s.width[s.brush] ?? brushDefs[s.brush]?.width ?? 1);
  if (id === 'opacity') return (s.opacity[s.brush] ?? brushDefs[s.brush]?.opacity ?? 1) * 100;
  return s.stabilizer * 100;
}

/** Sets a sector's value from the 0 … 100 scale: width rounded to 0.01 mm and opacity (5 … 100 %) per brush. */
export function applySliderValue(id: 'width' | 'opacity' | 'stabilizer', value: number): void {
  const s = getBrushState();
  if (id === 'width') {
    const width = Math.round(widthFromSlider(clamp(value, 0, 100)) * 100) / 100;
    updateBrushState({ width: { ...s.width, [s.brush]: width } });
  } else if (id === 'opacity') {
    updateBrushState({ opacity: { ...s.opacity, [s.brush]: clamp(value, 5, 100) / 100 } });
  } else {
    updateBrushState({ stabilizer: clamp(value, 0, 100) / 100 });
  }
}

/** The hub's shown value of a sector. */
export function sectorValueText(id: string): string {
  const s = getBrushState();
  if (id === 'width') return formatWidth(s.width[s.brush] ?? brushDefs[s.brush]?.width ?? 1);
  if (id === 'opacity' || id === 'stabilizer') return `${Math.round(sliderValue(id))} %`;
  if (id === 'straight') return s.straight ? 'an' : 'aus';
  return brushLabel(s.brush);
}

export class ToolWheel {
  readonly commands: ReadonlyMap<string, CommandDefinition>;
  readonly run: (id: string) => void;
  readonly activeId: () => string | null;
  root: HTMLElement | null = null;
  ring: HTMLElement | null = null;
  center: WheelPoint = { x: 0, y: 0 };
  active: ToolCategoryId | null;
  sub: 'pencils' | null = null;
  mineRows: number[] = [];
  mode: ToolWheelMode = 'tools';
  offBrush: (() => void) | null = null;
  rotTools: number;
  rotColors: number | null;
  paletteId: string;
  suppressClick = 0;
  /** The palette fan's handle while colour mode is shown (set by the colour mode). */
  fan: { setRotation(deg: number): void } | null = null;
  refreshLive: (() => void) | null = null;
  markFan: (() => void) | null = null;
  /** The fan's rotation while none is stored: facing the screen centre. */
  fanRot0 = 0;
  private offKeys: (() => void) | null = null;
  private offTurn: (() => void) | null = null;
  private turnLayer: HTMLElement | null = null;
  private frame: WheelFrame | null = null;

  constructor(commands: ReadonlyMap<string, CommandDefinition>, run: (id: string) => void, activeId: () => string | null = () => null) {
    this.commands = commands;
    this.run = run;
    this.activeId = activeId;
    const stored = loadToolWheelSettings();
    this.active = stored.category;
    this.rotTools = stored.rotTools;
    this.rotColors = stored.rotColors;
    this.paletteId = stored.paletteId;
  }

  get isOpen(): boolean {
    return this.root !== null;
  }

  toggle(x: number, y: number): void {
    if (this.isOpen) this.close();
    else this.open(x, y);
  }

  open(x: number, y: number): void {
    this.close();
    claimOpenWheel(this);
    this.mode = 'tools';
    this.sub = null;
    this.center = { x, y };
    const root = makeBackdrop(() => this.close());
    const ring = makeElement('div', { class: 'wheel', role: 'menu', 'aria-label': 'Werkzeugrad' });
    root.appendChild(ring);
    document.body.appendChild(root);
    this.root = root;
    this.ring = ring;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' && e.key !== 'Tab') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === 'Tab') this.close();
      else if (this.mode === 'colors') this.setMode('tools');
      else if (this.active !== null) this.select(null);
      else this.close();
    };
    document.addEventListener('keydown', onKey, true);
    this.offKeys = () => document.removeEventListener('keydown', onKey, true);
    this.offBrush = onBrushStateChange(() => {
      this.refreshLive?.();
      this.markFan?.();
    });
    this.offTurn = bindTurning(ring, {
      start: () => (this.mode === 'colors' ? this.rotColors ?? this.fanRot0 : this.rotTools),
      move: (rot) => this.turnLive(rot),
      end: (rot) => {
        this.suppressClick = performance.now();
        this.setRot(rot);
      },
      centre: () => this.frame?.centre ?? this.center,
      excluded: (t) => !!t.closest('.wheel-hub, .wheel-half, .wheel-chip, .wheel-mini'),
    });
    this.render(true);
  }

  close(): void {
    this.offKeys?.();
    this.offKeys = null;
    this.offBrush?.();
    this.offBrush = null;
    this.offTurn?.();
    this.offTurn = null;
    this.root?.remove();
    this.root = null;
    this.ring = null;
    this.turnLayer = null;
    this.fan = null;
    this.refreshLive = null;
    this.markFan = null;
    releaseOpenWheel(this);
  }

  select(id: ToolCategoryId | null): void {
    this.active = id;
    this.sub = null;
    saveSetting('wheelCategory', id);
    this.render(false);
  }

  setMode(mode: ToolWheelMode): void {
    this.mode = mode;
    this.render(false);
  }

  /** Centre and scale of the wheel as last drawn. */
  colorFrame(): WheelFrame | null {
    return this.frame;
  }

  get category(): ToolCategory | null {
    return toolWheelCategories.find((c) => c.id === this.active) ?? null;
  }

  /** In colour mode turns the fan, else the wheel; the angle is stored. */
  setRot(deg: number): void {
    if (this.mode === 'colors') {
      this.rotColors = deg;
      saveSetting('wheelRotColors', deg);
    } else {
      this.rotTools = deg;
      saveSetting('wheelRotTools', deg);
    }
    this.render(false);
  }

  private turnLive(rot: number): void {
    if (this.mode === 'colors') {
      this.fan?.setRotation(rot);
      return;
    }
    if (!this.turnLayer || !this.frame) return;
    this.turnLayer.style.transform = `scale(${this.frame.scale}) rotate(${rot}deg)`;
    for (const el of this.turnLayer.querySelectorAll<HTMLElement>('.wheel-slot, .wheel-chip')) {
      el.style.transform = `translate(-50%, -50%) rotate(${-rot}deg)`;
    }
  }

  render(animate: boolean): void {
    const ring = this.ring;
    if (!ring) return;
    const screen = currentScreen();
    const scale = wheelScale(screen, this.mode === 'tools');
    const centre = wheelCentre(this.center, screen, scale);
    const rot = this.mode === 'tools' ? this.rotTools : 0;
    const frame: WheelFrame = { centre, scale, rot, screen };
    this.frame = frame;
    ring.replaceChildren();
    ring.classList.toggle('no-anim', !animate);
    ring.classList.toggle('has-cat', this.mode === 'tools' && this.active !== null);
    ring.style.left = `${centre.x}px`;
    ring.style.top = `${centre.y}px`;
    const layer = makeElement('div', { class: 'wheel-turn' });
    layer.style.position = 'absolute';
    layer.style.left = '0';
    layer.style.top = '0';
    layer.style.transformOrigin = '0 0';
    layer.style.transform = `scale(${scale}) rotate(${rot}deg)`;
    ring.appendChild(layer);
    this.turnLayer = layer;
    this.refreshLive = null;
    if (this.mode === 'colors') {
      const disc = makeElement('div', { class: 'wheel-zone wheel-disc' });
      disc.style.width = disc.style.height = '228px';
      layer.appendChild(disc);
      const towards = (Math.atan2(screen.height / 2 - centre.y, screen.width / 2 - centre.x) * 180) / Math.PI;
      if (colorModeRenderer) colorModeRenderer(this, layer, towards);
    } else {
      this.renderTools(layer, frame);
    }
    const hub = makeElement('div', { class: 'wheel-hub' });
    hub.style.transform = `translate(-50%, -50%) scale(${scale})`;
    ring.appendChild(hub);
    this.renderHub(hub);
    fitWheelLabels(ring);
  }

  private renderTools(layer: HTMLElement, frame: WheelFrame): void {
    const cats = toolWheelCategories;
    const ringLayout = categoryRing(cats.length, frame);
    const R = ringLayout.ringRadius;
    const openIndex = cats.findIndex((c) => c.id === this.active);
    const rows = openIndex >= 0 ? this.rowsOf(cats[openIndex]) : [];
    const sizes = rows.map((r) => r.length);
    const arc = openIndex >= 0 && sizes.length > 0 ? itemArc(sizes, ringLayout.spots[openIndex].angle, R, frame, true) : null;
    const outer = arc ? arc.outerRadius : R;

    const disc = makeElement('div', { class: 'wheel-zone wheel-disc' });
    const discD = arc ? 2 * (outer + 34) : 2 * (R + 30);
    disc.style.width = disc.style.height = `${discD}px`;
    const zone = makeElement('div', { class: 'wheel-zone' });
    zone.style.width = zone.style.height = `${2 * (R + 36)}px`;
    layer.append(disc, zone);

    const spokes = svgElement('svg', { class: 'wheel-spokes', width: 1, height: 1 });
    ringLayout.spots.forEach((s, i) => {
      const a = polar(s.angle, wheelGeometry.hubOuter);
      const b = polar(s.angle, s.radius);
      spokes.appendChild(svgElement('line', { x1: a.x, y1: a.y, x2: b.x, y2: b.y, class: i === openIndex ? 'on' : '' }));
    });
    if (arc) {
      for (const c of arc.columns) {
        const a = polar(c, R + 36);
        const b = polar(c, outer + 26);
        spokes.appendChild(svgElement('line', { x1: a.x, y1: a.y, x2: b.x, y2: b.y }));
      }
    }
    layer.appendChild(spokes);

    // The close chip between the first two categories, or beside them where a window corner crowds them.
    const s0 = ringLayout.spots[0];
    const s1 = ringLayout.spots[1] ?? s0;
    const chip = makeElement('button', { type: 'button', class: 'wheel-chip', title: 'Rad schließen', 'aria-label': 'Rad schließen', onClick: () => this.close() }, makeIcon('close', 16));
    const spot = closeChipSpot([{ angle: (s0.angle + s1.angle) / 2, radius: wheelGeometry.chipRadius }], ringLayout.spots, frame);
    placeSlot(chip, spot.angle, spot.radius, frame.rot, 0);
    layer.appendChild(chip);

    cats.forEach((cat, i) => {
      const on = i === openIndex;
      const btn = slotButton(`wheel-slot wheel-cat${on ? ' on' : ''}`, cat.icon, cat.label, cat.label);
      btn.setAttribute('aria-expanded', String(on));
      btn.addEventListener('click', () => this.select(on ? null : cat.id));
      placeSlot(btn, ringLayout.spots[i].angle, ringLayout.spots[i].radius, frame.rot, 18 * i);
      layer.appendChild(btn);
    });

    if (arc) {
      const items = rows.flat();
      for (const slot of arc.slots) {
        const item = items[slot.index];
        const btn = slotButton(`wheel-slot wheel-tool${item.on ? ' on' : ''}`, item.icon && hasIcon(item.icon) ? item.icon : null, item.label, item.title);
        if (item.swatch) {
          const dot = makeElement('span', { class: 'wheel-swatch' });
          dot.style.background = item.swatch;
          btn.appendChild(dot);
        }
        btn.addEventListener('click', () => item.onSelect(btn));
        const assign = item.onAssign;
        if (assign) bindHold(btn, () => assign(btn));
        placeSlot(btn, slot.angle, slot.radius, frame.rot, 14 * slot.index);
        layer.appendChild(btn);
      }
    }
  }

  renderHub(hub: HTMLElement): void {
    const size = wheelGeometry.hubSize;
    const svg = svgElement('svg', { width: size, height: size, viewBox: `0 0 ${size} ${size}` });
    const values = new Map<string, { block: HTMLElement; value: HTMLElement; sector: HubSector }>();
    const state = getBrushState();
    const blocks: HTMLElement[] = [];
    for (const sector of hubSectors) {
      const path = svgElement('path', { d: sectorPath(sector), 'data-sector': sector.id, class: sector.id === 'straight' && state.straight ? 'on' : '' });
      const title = svgElement('title', {});
      title.textContent =
        sector.id === 'straight'
          ? 'Gerade Linien an/aus (antippen) – jeder Strich wird kerzengerade'
          : sector.id === 'brush'
            ? 'Antippen: mit diesem Pinsel zeichnen · beim Zeichnen: anderen Pinsel wählen'
            : dragTip(sector.label);
      path.appendChild(title);
      svg.appendChild(path);
      // The label and the value, upright, inside the sector (the block lets presses through to it).
      const value = makeElement('b', { class: 'wheel-value' }, sectorValueText(sector.id));
      const block = makeElement('div', { class: 'wheel-sector-text' }, makeElement('span', { class: 'wheel-sector-label' }, softHyphenated(sector.label)), value);
      values.set(sector.id, { block, value, sector });
      blocks.push(block);
      if (sector.id === 'width' || sector.id === 'opacity' || sector.id === 'stabilizer') this.bindDrag(path, sector.id);
      else if (sector.id === 'straight') path.addEventListener('click', () => updateBrushState({ straight: !getBrushState().straight }));
      else path.addEventListener('click', () => this.brushSector());
    }
    hub.appendChild(svg);
    hub.append(...blocks);
    for (const { block, sector } of values.values()) fitSectorText(block, sector);
    this.refreshLive = () => {
      for (const [id, { block, value, sector }] of values) {
        const text = sectorValueText(id);
        if (value.textContent === text) continue;
        value.textContent = text;
        fitSectorText(block, sector);
      }
      svg.querySelector('[data-sector="straight"]')?.setAttribute('class', getBrushState().straight ? 'on' : '');
      const sw = hub.querySelector<HTMLElement>('.wheel-swatch');
      if (sw) paintSwatch(sw);
    };

    const top = makeElement(
      'button',
      { type: 'button', class: `wheel-half top${this.mode === 'tools' ? ' on' : ''}`, title: 'Werkzeuge', 'aria-label': 'Werkzeuge' },
      makeIcon('wheel', 18),
    );
    top.style.left = `${size / 2 - wheelGeometry.core}px`;
    top.style.top = `${size / 2 - wheelGeometry.core}px`;
    top.addEventListener('click', () => {
      if (this.mode === 'tools') this.select(null);
      else this.setMode('tools');
    });
    const swatch = makeElement('span', { class: 'wheel-swatch' });
    paintSwatch(swatch);
    const bottom = makeElement(
      'button',
      { type: 'button', class: `wheel-half bottom${this.mode === 'colors' ? ' on' : ''}`, title: 'Farbe', 'aria-label': 'Farbe wählen' },
      swatch,
    );
    bottom.style.left = `${size / 2 - wheelGeometry.core}px`;
    bottom.style.top = `${size / 2}px`;
    bottom.addEventListener('click', () => this.setMode(this.mode === 'colors' ? 'tools' : 'colors'));
    hub.append(top, bottom);
  }

  private brushSector(): void {
    if (this.activeId() === 'sketch') {
      this.mode = 'tools';
      this.select(this.active === 'sketch' ? null : 'sketch');
      return;
    }
    this.close();
    this.run('sketch');
  }

  /** Dragging right and up raises the value by 0.45 per pixel from the value at the press; the mouse wheel steps by 3. */
  bindDrag(sector: Element, id: 'width' | 'opacity' | 'stabilizer'): void {
    let press: { id: number; x: number; y: number; value: number } | null = null;
    sector.addEventListener('pointerdown', (ev) => {
      const e = ev as PointerEvent;
      e.preventDefault();
      e.stopPropagation();
      press = { id: e.pointerId, x: e.clientX, y: e.clientY, value: sliderValue(id) };
      try {
        (sector as SVGElement).setPointerCapture(e.pointerId);
      } catch {
        // Synthetic pointers cannot be captured; the moves still arrive while over the sector.
      }
    });
    sector.addEventListener('pointermove', (ev) => {
      const e = ev as PointerEvent;
      if (!press || e.pointerId !== press.id) return;
      applySliderValue(id, press.value + 0.45 * (e.clientX - press.x - (e.clientY - press.y)));
    });
    const end = (ev: Event) => {
      if (press && (ev as PointerEvent).pointerId === press.id) press = null;
    };
    sector.addEventListener('pointerup', end);
    sector.addEventListener('pointercancel', end);
    sector.addEventListener(
      'wheel',
      (ev) => {
        const e = ev as WheelEvent;
        e.preventDefault();
        applySliderValue(id, sliderValue(id) + (e.deltaY > 0 ? -3 : 3));
      },
      { passive: false },
    );
  }

  private rowsOf(cat: ToolCategory): WheelItem[][] {
    if (cat.id === 'fav') {
      const { pens, slots } = this.favItems();
      const rows = [...chunk(pens, 6), slots];
      this.mineRows = rows.map((r) => r.length);
      return rows;
    }
    if (cat.items) {
      return categoryRows(cat.items, (id) => this.commands.has(id)).map((row) => row.map((id) => this.commandItem(id)));
    }
    return evenRows(this.itemsOf(cat), 6);
  }

  /** The wheel items of a category. */
  itemsOf(cat: ToolCategory): WheelItem[] {
    switch (cat.id) {
      case 'sketch':
        return this.sketchItems();
      case 'recentSketch':
        return loadRecentBrushes()
          .filter(isBrushId)
          .map((b) => this.brushItem(b, `${brushLabel(b)} – zuletzt benutzt`));
      case 'recent':
        return loadRecentTools()
          .map((id) => this.commands.get(id))
          .filter((d): d is CommandDefinition => !!d && d.icon !== '')
          .map((d, i) => ({
            label: d.short ?? d.label,
            title: `${d.label} – zuletzt benutzt`,
            icon: d.icon,
            on: i === 0,
            onSelect: () => this.runClosed(d.id),
          }));
      case 'fav': {
        const { pens, slots } = this.favItems();
        return [...pens, ...slots];
      }
      default:
        return (cat.items ?? []).filter((id) => this.commands.has(id)).map((id) => this.commandItem(id));
    }
  }

  private runClosed(id: string): void {
    this.close();
    this.run(id);
  }

  private commandItem(id: string): WheelItem {
    const d = this.commands.get(id);
    return { label: d?.short ?? d?.label ?? id, title: d?.label ?? id, icon: d?.icon ?? null, onSelect: () => this.runClosed(id) };
  }

  private brushItem(b: BrushId, title = `${brushLabel(b)} – skizzieren`): WheelItem {
    return {
      label: brushLabel(b),
      title,
      icon: brushIcon(b),
      on: getBrushState().brush === b,
      onSelect: () => {
        updateBrushState({ brush: b });
        this.runClosed('sketch');
      },
    };
  }

  private sketchItems(): WheelItem[] {
    if (this.sub === 'pencils') {
      const back: WheelItem = {
        label: 'Zurück',
        title: 'Zurück zu allen Stiften',
        icon: 'undo',
        onSelect: () => {
          this.sub = null;
          this.render(false);
        },
      };
      return [back, ...pencilGrades.map((b) => this.brushItem(b))];
    }
    const current = getBrushState().brush;
    const onPencil = pencilGrades.includes(current);
    const pencils: WheelItem = {
      label: 'Bleistift ›',
      title: 'Bleistifte: Standard und Bleistift β 2H … 6B',
      icon: onPencil ? brushIcon(current) : 'graphite',
      on: onPencil,
      onSelect: () => {
        this.sub = 'pencils';
        this.render(false);
      },
    };
    return [pencils, ...brushOrder.filter((b) => !pencilGrades.includes(b)).map((b) => this.brushItem(b))];
  }

  private favItems(): { pens: WheelItem[]; slots: WheelItem[] } {
    const presets = loadPenPresets();
    const pens: WheelItem[] = presets.map((p) => ({
      label: p.name,
      title: `${p.name} – ${brushLabel(p.brush)}, ${formatFieldNumber(p.width, 2)} mm, ${Math.round(p.opacity * 100)} % · lange drücken: umbenennen, überschreiben, löschen`,
      icon: brushIcon(p.brush),
      swatch: p.color,
      on: isCurrentPen(p),
      onSelect: () => {
        applyPenPreset(p);
        this.runClosed('sketch');
      },
      onAssign: (anchor) => this.editPreset(p, anchor),
    }));
    if (presets.length < maxPenPresets) {
      pens.push({
        label: 'Stift merken',
        title: 'Aktuellen Stift (Pinsel, Farbe, Breite, Deckkraft) als eigenes Werkzeug merken',
        icon: 'plus',
        onSelect: () => {
          const saved = addPenPreset();
          if (saved) toast(`„${saved.name}“ gemerkt – lange drücken zum Umbenennen`);
          this.render(false);
        },
      });
    }
    const favs = loadFavourites();
    const slots: WheelItem[] = favs.map((id, slot) => {
      const d = this.commands.get(id);
      const label = d ? d.short ?? d.label : 'leer';
      return {
        label,
        title: d ? `${label} · Rechtsklick/lange drücken: neu belegen` : 'Leer – belegen',
        icon: d?.icon ?? null,
        onSelect: (anchor) => {
          if (d) this.runClosed(d.id);
          else this.assign(slot, anchor);
        },
        onAssign: (anchor) => this.assign(slot, anchor),
      };
    });
    return { pens, slots };
  }

  /** The menu of an own pen: rename, overwrite with the current pen, delete. */
  editPreset(preset: PenPreset, anchor: HTMLElement): void {
    popupMenu(anchor, [
      {
        title: preset.name,
        items: [
          {
            label: 'Umbenennen',
            onSelect: () => {
              void promptText('Werkzeug umbenennen', 'Name', preset.name).then((name) => {
                if (name === null) return;
                updatePenPreset(preset.id, { name });
                this.render(false);
              });
            },
          },
          {
            label: 'Mit aktuellem Stift überschreiben',
            onSelect: () => {
              if (updatePenPreset(preset.id, presetFromBrush(getBrushState()))) toast(`„${preset.name}“ aktualisiert`);
              this.render(false);
            },
          },
          {
            label: 'Löschen',
            onSelect: () => {
              deletePenPreset(preset.id);
              this.render(false);
            },
          },
        ],
      },
    ]);
  }

  /** The assignment menu of a favourite slot: every command with an icon outside the view group. */
  assign(slot: number, anchor: HTMLElement): void {
    if (slot < 0 || slot >= favouriteCount) return;
    const current = loadFavourites()[slot];
    const items: MenuItem[] = [...this.commands.values()]
      .filter((d) => d.icon !== '' && d.group !== 'view')
      .map((d) => ({
        label: d.label,
        checked: d.id === current,
        onSelect: () => {
          setFavourite(slot, d.id);
          this.render(false);
        },
      }));
    popupMenu(anchor, [
      { title: `Favorit ${slot + 1} belegen`, items },
      {
        items: [
          {
            label: 'Standard wiederherstellen',
            onSelect: () => {
              resetFavourites();
              this.render(false);
            },
          },
        ],
      },
    ]);
  }
}

function chunk<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

/** The pen colour at the pen's opacity over a checkerboard. */
function paintSwatch(el: HTMLElement): void {
  const s = getBrushState();
  const opacity = s.opacity[s.brush] ?? brushDefs[s.brush]?.opacity ?? 1;
  const alpha = Math.round(clamp(opacity, 0, 1) * 255)
    .toString(16)
    .padStart(2, '0');
  el.style.background = `linear-gradient(${s.color}${alpha}, ${s.color}${alpha}), repeating-conic-gradient(#808080 0% 25%, #d0d0d0 0% 50%) 50% / 8px 8px`;
}
