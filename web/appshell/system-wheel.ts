// The system wheel: the touch interface's menu as a wheel. Its categories (file, view, work areas,
// snapping, grid, milling, sync, settings) and the five quick actions of its hub come from the
// workspace through callbacks; the wheel only lays them out and runs what is chosen. Its open
// category is forgotten when it closes; its rotation is stored.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { saveSetting } from '../base/page-storage';
import { loadSystemWheelRot } from './tool-wheel-categories';
import {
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
} from './wheel-dom';
import { fitSectorText, fitWheelLabels } from './wheel-label-fit';
import {
  categoryRing,
  closeChipSpot,
  evenRows,
  itemArc,
  wheelCentre,
  wheelGeometry,
  wheelScale,
  type CategorySpot,
  type WheelFrame,
  type WheelPoint,
} from './wheel-layout';

export interface SystemWheelItem {
  readonly label: string;
  readonly icon?: string;
  /** Present: a toggle in that state. */
  readonly on?: boolean;
  readonly disabled?: boolean;
  /** The wheel stays open and is redrawn after the action. */
  readonly keepOpen?: boolean;
  onSelect(): void;
}

export interface SystemWheelCategory {
  readonly id: string;
  readonly label: string;
  readonly icon: string;
  readonly items?: () => readonly SystemWheelItem[];
  /** Present: the category is a plain button. */
  readonly action?: () => void;
  readonly disabled?: () => boolean;
}

export interface SystemWheelQuick {
  readonly label: string;
  readonly value: string;
  readonly on?: boolean;
  readonly disabled?: boolean;
  readonly title?: string;
  onSelect(): void;
}

export interface SystemWheelOptions {
  categories(): readonly SystemWheelCategory[];
  /** Five records, one per hub sector in sector order. */
  quick(): readonly SystemWheelQuick[];
  onHome(): void;
}

const closeChipGapPx = 45;
const closeChipSteps = 0.62;

export class SystemWheel {
  readonly opts: SystemWheelOptions;
  root: HTMLElement | null = null;
  ring: HTMLElement | null = null;
  center: WheelPoint = { x: 0, y: 0 };
  active: string | null = null;
  rot: number;
  suppressClick = 0;
  private offKeys: (() => void) | null = null;
  private offTurn: (() => void) | null = null;
  private turnLayer: HTMLElement | null = null;
  private frame: WheelFrame | null = null;

  constructor(opts: SystemWheelOptions) {
    this.opts = opts;
    this.rot = loadSystemWheelRot();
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
    this.center = { x, y };
    const root = makeBackdrop(() => this.close());
    const ring = makeElement('div', { class: 'wheel system-wheel', role: 'menu', 'aria-label': 'Menü' });
    root.appendChild(ring);
    document.body.appendChild(root);
    this.root = root;
    this.ring = ring;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (this.active !== null) this.select(null);
      else this.close();
    };
    document.addEventListener('keydown', onKey, true);
    this.offKeys = () => document.removeEventListener('keydown', onKey, true);
    this.offTurn = bindTurning(ring, {
      start: () => this.rot,
      move: (rot) => {
        if (!this.turnLayer || !this.frame) return;
        this.turnLayer.style.transform = `scale(${this.frame.scale}) rotate(${rot}deg)`;
        for (const el of this.turnLayer.querySelectorAll<HTMLElement>('.wheel-slot, .wheel-chip')) {
          el.style.transform = `translate(-50%, -50%) rotate(${-rot}deg)`;
        }
      },
      end: (rot) => {
        this.suppressClick = performance.now();
        this.rot = rot;
        saveSetting('sysWheelRot', rot);
        this.render(false);
      },
      centre: () => this.frame?.centre ?? this.center,
      excluded: (t) => !!t.closest('.wheel-hub, .wheel-half, .wheel-chip'),
    });
    this.render(true);
  }

  close(): void {
    this.offKeys?.();
    this.offKeys = null;
    this.offTurn?.();
    this.offTurn = null;
    this.root?.remove();
    this.root = null;
    this.ring = null;
    this.turnLayer = null;
    this.active = null;
    releaseOpenWheel(this);
  }

  /** Redraws when open. */
  refresh(): void {
    if (this.isOpen) this.render(false);
  }

  select(id: string | null): void {
    this.active = id;
    this.render(false);
  }

  render(animate: boolean): void {
    const ring = this.ring;
    if (!ring) return;
    const screen = currentScreen();
    const scale = wheelScale(screen, true);
    const centre = wheelCentre(this.center, screen, scale);
    const frame: WheelFrame = { centre, scale, rot: this.rot, screen };
    this.frame = frame;
    ring.replaceChildren();
    ring.classList.toggle('no-anim', !animate);
    ring.classList.toggle('has-cat', this.active !== null);
    ring.style.left = `${centre.x}px`;
    ring.style.top = `${centre.y}px`;
    const layer = makeElement('div', { class: 'wheel-turn' });
    layer.style.position = 'absolute';
    layer.style.left = '0';
    layer.style.top = '0';
    layer.style.transformOrigin = '0 0';
    layer.style.transform = `scale(${scale}) rotate(${this.rot}deg)`;
    ring.appendChild(layer);
    this.turnLayer = layer;

    const cats = this.opts.categories();
    const ringLayout = categoryRing(cats.length, frame);
    const R = ringLayout.ringRadius;
    const openIndex = cats.findIndex((c) => c.id === this.active && !c.action);
    const items = openIndex >= 0 ? [...(cats[openIndex].items?.() ?? [])] : [];
    const rows = evenRows(items, 5);
    const arc = rows.length > 0 ? itemArc(rows.map((r) => r.length), ringLayout.spots[openIndex].angle, R, frame, true) : null;
    const outer = arc ? arc.outerRadius : R;

    const disc = makeElement('div', { class: 'wheel-zone wheel-disc' });
    disc.style.width = disc.style.height = `${arc ? 2 * (outer + 34) : 2 * (R + 30)}px`;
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

    if (ringLayout.spots.length > 0) {
      const chip = makeElement(
        'button',
        { type: 'button', class: 'wheel-chip', title: 'Menü schließen', 'aria-label': 'Menü schließen', onClick: () => this.close() },
        makeIcon('close', 16),
      );
      const spot = closeChipSpot(systemChipSpots(ringLayout.spots, R), ringLayout.spots, frame);
      placeSlot(chip, spot.angle, spot.radius, this.rot, 0);
      layer.appendChild(chip);
    }

    cats.forEach((cat, i) => {
      const on = i === openIndex;
      const btn = slotButton(`wheel-slot wheel-cat${on ? ' on' : ''}`, cat.icon, cat.label, cat.label);
      if (!cat.action) btn.setAttribute('aria-expanded', String(on));
      if (cat.disabled?.()) btn.disabled = true;
      btn.addEventListener('click', () => {
        if (cat.action) {
          this.close();
          cat.action();
        } else this.select(on ? null : cat.id);
      });
      placeSlot(btn, ringLayout.spots[i].angle, ringLayout.spots[i].radius, this.rot, 18 * i);
      layer.appendChild(btn);
    });

    if (arc) {
      for (const slot of arc.slots) {
        const item = items[slot.index];
        const content = item.icon ? item.icon : makeElement('span', { class: 'wheel-dot' }, item.on ? '●' : '○');
        const btn = slotButton(`wheel-slot wheel-tool${item.on ? ' on' : ''}`, content, item.label, item.label);
        if (item.on !== undefined) btn.setAttribute('aria-pressed', String(item.on));
        if (item.disabled) btn.disabled = true;
        btn.addEventListener('click', () => {
          if (!item.keepOpen) this.close();
          item.onSelect();
          if (this.isOpen) this.render(false);
        });
        placeSlot(btn, slot.angle, slot.radius, this.rot, 14 * slot.index);
        layer.appendChild(btn);
      }
    }

    const hub = makeElement('div', { class: 'wheel-hub' });
    hub.style.transform = `translate(-50%, -50%) scale(${scale})`;
    ring.appendChild(hub);
    this.renderHub(hub);
    fitWheelLabels(ring);
  }

  renderHub(hub: HTMLElement): void {
    const size = wheelGeometry.hubSize;
    const svg = svgElement('svg', { width: size, height: size, viewBox: `0 0 ${size} ${size}` });
    hub.appendChild(svg);
    const quick = this.opts.quick();
    hubSectors.forEach((sector, i) => {
      const q = quick[i];
      const path = svgElement('path', { d: sectorPath(sector), class: `wheel-sector${q?.on ? ' on' : ''}${q?.disabled ? ' disabled' : ''}` });
      svg.appendChild(path);
      if (!q) return;
      const run = () => {
        if (q.disabled) return;
        q.onSelect();
        if (this.isOpen) this.render(false);
      };
      // The whole sector takes the press; the button is its text, drawn upright inside it.
      path.addEventListener('click', run);
      const btn = makeElement(
        'button',
        {
          type: 'button',
          class: `wheel-set wheel-quick wheel-sector-text${q.on ? ' on' : ''}${q.disabled ? ' disabled' : ''}`,
          title: q.title ?? q.label,
          'aria-label': `${q.label}: ${q.value}`,
        },
        makeElement('span', { class: 'wheel-sector-label wheel-quick-label' }, softHyphenated(q.label)),
        makeElement('b', { class: 'wheel-value wheel-quick-value' }, q.value),
      );
      if (q.disabled) btn.disabled = true;
      btn.addEventListener('click', run);
      hub.appendChild(btn);
      fitSectorText(btn, sector);
    });
    const top = makeElement(
      'button',
      { type: 'button', class: `wheel-half top${this.active === null ? ' on' : ''}`, title: 'Menü – Bereiche zuklappen', 'aria-label': 'Menü' },
      makeIcon('gear', 18),
    );
    top.style.left = `${size / 2 - wheelGeometry.core}px`;
    top.style.top = `${size / 2 - wheelGeometry.core}px`;
    top.addEventListener('click', () => this.select(null));
    const bottom = makeElement(
      'button',
      { type: 'button', class: 'wheel-half bottom', title: 'Start – zur Startseite', 'aria-label': 'Start' },
      makeIcon('home', 18),
    );
    bottom.style.left = `${size / 2 - wheelGeometry.core}px`;
    bottom.style.top = `${size / 2}px`;
    bottom.addEventListener('click', () => {
      this.close();
      this.opts.onHome();
    });
    hub.append(top, bottom);
  }
}

/**
 * The close chip's own spots: at radius 99 halfway to the second category when the first stands at
 * least 45 px outside that radius, else on the category ring 0.62 category steps before the first
 * category; near a window corner also 0.62 steps after the last category and halfway between the
 * first two at radius 99, before the chip is swung to a free spot.
 */
export function systemChipSpots(spots: readonly CategorySpot[], ringRadius: number): CategorySpot[] {
  const first = spots[0];
  const second = spots[1];
  const last = spots[spots.length - 1];
  const step = second ? second.angle - first.angle : 360;
  const halfway = { angle: first.angle + step / 2, radius: wheelGeometry.chipRadius };
  if (first.radius - wheelGeometry.chipRadius >= closeChipGapPx) return [halfway];
  const before = { angle: first.angle - closeChipSteps * step, radius: ringRadius };
  const lastStep = spots.length > 1 ? last.angle - spots[spots.length - 2].angle : step;
  const afterLast = { angle: last.angle + closeChipSteps * lastStep, radius: last.radius };
  return [before, afterLast, halfway];
}
