// The details box: a small floating box with a leader line to a point in a
// view. It shows the live length and angle while a command asks for a point
// relative to a base point; with no command running and one plain curve
// selected, it shows the curve's measures as chips that can be typed into.
import type { LengthUnit } from '../geometry/length';
import { formatLength, formatLengthValue, parseLength } from '../geometry/length';
import { type Plane, planeToWorld } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { loadSettings, saveSettings } from '../base/app-settings';
import { makeElement } from '../base/element';
import { openNumberPad } from '../base/handwriting-pad';
import type { DrawingDocument } from '../document/drawing-document';
import { isGeometryEntity } from '../document/entity';
import type { CommandEngine } from '../commands/command-engine';
import type { OverlayViewport } from './hud-view';
import {
  applyMeasure,
  curveMeasures,
  directionDegrees,
  formatAngle,
  measureAnchor,
  measureLabels,
  parseAngleText,
  type Measure,
} from './measure';

/** Screen unit vectors the box should stay clear of in a view (the gumball's handles). */
export type AvoidDirections = (slot: number) => readonly Vec2[];

const svgNs = 'http://www.w3.org/2000/svg';
const defaultOffset: Vec2 = [22, 30];
const avoidOffset: Vec2 = [56, 64];
const freeRoom = 70;
const defaultBoxSize: Vec2 = [120, 30];
const dotRadius = 3.5;

const diagonals: readonly { right: boolean; up: boolean }[] = [
  { right: true, up: true },
  { right: false, up: true },
  { right: false, up: false },
  { right: true, up: false },
];

export interface HudPlacement {
  readonly right: boolean;
  readonly up: boolean;
  readonly offset: Vec2;
}

/** Where the box goes around the screen point (x, y) in a view area of W x H. */
export function hudPlacement(
  x: number,
  y: number,
  w: number,
  h: number,
  W: number,
  H: number,
  avoid: readonly Vec2[] | null,
): HudPlacement {
  if (!avoid || avoid.length === 0) {
    return { right: x + defaultOffset[0] + w + 12 < W, up: y - defaultOffset[1] - h - 8 > 0, offset: defaultOffset };
  }
  let best = diagonals[0];
  let bestScore = Infinity;
  for (const d of diagonals) {
    const ux = (d.right ? 1 : -1) * Math.SQRT1_2;
    const uy = (d.up ? -1 : 1) * Math.SQRT1_2;
    let score = -Infinity;
    for (const a of avoid) score = Math.max(score, a[0] * ux + a[1] * uy);
    const fitsX = d.right ? x + freeRoom + w < W : x - freeRoom - w > 0;
    const fitsY = d.up ? y - freeRoom - h > 0 : y + freeRoom + h < H;
    if (!fitsX || !fitsY) score += 2;
    if (score < bestScore) {
      bestScore = score;
      best = d;
    }
  }
  return { right: best.right, up: best.up, offset: avoidOffset };
}

interface Shown {
  readonly key: string;
  readonly entityId: string | null;
}

export class DetailsHud {
  readonly root: HTMLDivElement;
  private readonly svg: SVGSVGElement;
  private readonly leader: SVGPolylineElement;
  private readonly dot: SVGCircleElement;
  private readonly box: HTMLDivElement;
  private enabled: boolean;
  private shown: Shown | null = null;
  private editing = false;

  constructor(
    private readonly viewport: OverlayViewport,
    private readonly engine: CommandEngine,
    private readonly doc: DrawingDocument,
    private readonly unit: () => LengthUnit,
    private readonly avoidDirections: AvoidDirections = () => [],
  ) {
    this.enabled = loadSettings().details;
    this.root = makeElement('div', { class: 'hud', hidden: true });
    this.svg = document.createElementNS(svgNs, 'svg');
    this.svg.setAttribute('class', 'hud-svg');
    this.leader = document.createElementNS(svgNs, 'polyline');
    this.leader.setAttribute('class', 'hud-leader');
    this.dot = document.createElementNS(svgNs, 'circle');
    this.dot.setAttribute('class', 'hud-dot');
    this.dot.setAttribute('r', String(dotRadius));
    this.svg.append(this.leader, this.dot);
    this.box = makeElement('div', { class: 'hud-box' });
    for (const type of ['pointerdown', 'pointerup', 'click', 'dblclick', 'wheel']) {
      this.box.addEventListener(type, (event) => event.stopPropagation());
    }
    this.root.append(this.svg, this.box);
    viewport.root.appendChild(this.root);
  }

  get isEnabled(): boolean {
    return this.enabled;
  }

  setEnabled(on: boolean): void {
    this.enabled = on;
    saveSettings({ details: on });
    this.update();
  }

  update(): void {
    if (this.editing) return;
    if (!this.enabled) return this.hide();
    const seg = this.engine.liveSegment;
    if (seg && Math.hypot(seg.b[0] - seg.a[0], seg.b[1] - seg.a[1]) > 1e-6) {
      const mid: Vec2 = [(seg.a[0] + seg.b[0]) / 2, (seg.a[1] + seg.b[1]) / 2];
      const measures: Measure[] = [
        { kind: 'length', value: Math.hypot(seg.b[0] - seg.a[0], seg.b[1] - seg.a[1]) },
        { kind: 'angle', value: directionDegrees(seg.a, seg.b) },
      ];
      return this.show(seg.slot, seg.plane, mid, null, measures);
    }
    if (this.engine.isRunning) return this.hide();
    const entities = this.doc.selectedEntities();
    if (entities.length !== 1 || this.doc.selectedBodies().length > 0) return this.hide();
    const e = entities[0];
    if (!isGeometryEntity(e)) return this.hide();
    const measures = curveMeasures(e.curve);
    const anchor = measureAnchor(e.curve);
    if (measures.length === 0 || !anchor) return this.hide();
    this.show(this.viewport.active, e.plane, anchor, e.id, measures);
  }

  private hide(): void {
    this.root.hidden = true;
    this.root.classList.remove('live');
  }

  private show(slot: number, plane: Plane, point: Vec2, entityId: string | null, measures: readonly Measure[]): void {
    const rect = this.viewport.viewRect(slot);
    const p = rect ? this.viewport.projector(slot)(planeToWorld(plane, point)) : null;
    if (!rect || !p) return this.hide();
    const x = p[0] + rect.x;
    const y = p[1] + rect.y;
    const key = (entityId ?? 'live') + measures.map((m) => `|${m.kind}:${m.value.toFixed(4)}`).join('');
    if (this.shown?.key !== key) {
      this.shown = { key, entityId };
      this.box.replaceChildren(...measures.map((m) => (entityId ? this.editableChip(entityId, m) : this.liveChip(m))));
    }
    this.root.hidden = false;
    this.root.classList.toggle('live', entityId === null);
    const w = this.box.offsetWidth || defaultBoxSize[0];
    const h = this.box.offsetHeight || defaultBoxSize[1];
    const avoid = entityId ? this.avoidDirections(slot) : null;
    const place = hudPlacement(x, y, w, h, this.viewport.width, this.viewport.height, avoid);
    const ex = x + (place.right ? place.offset[0] : -place.offset[0]);
    const ey = y + (place.up ? -place.offset[1] : place.offset[1]);
    const endX = place.right ? ex + w : ex - w;
    this.leader.setAttribute('points', `${x},${y} ${ex},${ey} ${endX},${ey}`);
    this.dot.setAttribute('cx', String(x));
    this.dot.setAttribute('cy', String(y));
    this.box.style.left = `${place.right ? ex : ex - w}px`;
    this.box.style.top = `${place.up ? ey - 3 - h : ey + 3}px`;
  }

  private liveChip(m: Measure): HTMLElement {
    const text = m.kind === 'angle' ? formatAngle(m.value) : formatLengthValue(m.value, this.unit());
    return makeElement('span', { class: `hud-chip hud-${m.kind}`, title: measureLabels[m.kind] }, text);
  }

  private chipText(m: Measure): string {
    const unit = this.unit();
    switch (m.kind) {
      case 'length':
        return formatLength(m.value, unit);
      case 'angle':
        return '∠ ' + formatAngle(m.value);
      case 'radius':
        return 'R ' + formatLength(m.value, unit);
      case 'diameter':
        return 'Ø ' + formatLength(m.value, unit);
    }
  }

  private editableChip(entityId: string, m: Measure): HTMLElement {
    const label = measureLabels[m.kind];
    const chip = makeElement(
      'button',
      { type: 'button', class: `hud-chip hud-${m.kind} editable`, title: `${label} – antippen zum Ändern` },
      this.chipText(m),
    );
    chip.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'pen') {
        event.preventDefault();
        this.startEdit(chip, entityId, m, true);
      }
    });
    chip.addEventListener('click', () => {
      if (!this.editing) this.startEdit(chip, entityId, m, false);
    });
    return chip;
  }

  private startEdit(chip: HTMLElement, entityId: string, m: Measure, pen: boolean): void {
    if (this.editing) return;
    this.editing = true;
    const label = measureLabels[m.kind];
    const unitText = m.kind === 'angle' ? '°' : this.unit();
    const initial =
      m.kind === 'angle' ? String(Number(m.value.toFixed(2))).replace('.', ',') : formatLengthValue(m.value, this.unit());
    const input = makeElement('input', {
      class: 'hud-input',
      type: 'text',
      inputmode: 'decimal',
      autocomplete: 'off',
      'aria-label': `${label} eingeben`,
      value: initial,
    });
    input.value = initial;
    const editing = makeElement(
      'span',
      { class: `hud-chip hud-${m.kind} editing` },
      input,
      makeElement('span', { class: 'hud-unit' }, unitText),
    );
    chip.replaceWith(editing);
    let ended = false;
    const end = (commit: boolean, text: string = input.value) => {
      if (ended) return;
      ended = true;
      this.editing = false;
      this.shown = null;
      if (commit) this.commit(entityId, m, text);
      this.update();
    };
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        end(true);
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        end(false);
      }
    });
    input.addEventListener('blur', () => end(true));
    if (pen) {
      openNumberPad({
        anchor: editing,
        unit: unitText,
        onDone: (text) => end(true, text),
        onKeyboard: () => input.focus(),
        onCancel: () => end(false),
      });
    } else {
      input.focus();
      input.select();
    }
  }

  private commit(entityId: string, m: Measure, text: string): void {
    const entity = this.doc.entity(entityId);
    if (!entity) return;
    const value = m.kind === 'angle' ? parseAngleText(text) : parseLength(text, this.unit());
    if (value === null) return;
    const curve = applyMeasure(entity.curve, m.kind, value);
    if (curve) this.doc.updateCurves(new Map([[entityId, curve]]), `${measureLabels[m.kind]} ändern`);
  }
}
