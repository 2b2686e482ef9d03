// The object-info box: the selection's placement as numbers that a tap makes
// editable (position of the box corner or centre, size, a body's angles and
// tilt), its layer with a menu to move it, and shortcut buttons. Redrawn
// after every render; rebuilt only when what it shows changes.
import type { LengthUnit } from '../geometry/length';
import { formatLengthValue, parseLength } from '../geometry/length';
import type { Vec3 } from '../geometry/vec';
import { loadSettings, saveSettings } from '../base/app-settings';
import { makeElement } from '../base/element';
import { openNumberPad } from '../base/handwriting-pad';
import { makeIcon } from '../base/icons';
import { chooseFreeSpot, type ScreenRect } from '../base/placement';
import { popupMenu } from '../base/popup-menu';
import { errorText } from '../base/error-text';
import type { DrawingDocument } from '../document/drawing-document';
import type { CommandEngine } from '../commands/command-engine';
import type { FlashKind } from '../commands/command-ui';
import { moveObjects } from './edit-commands-transforms';
import { bodyOrientation, boxCenter, type Bounds3, type BodyOrientation } from './object-info-bounds';
import { moveSelectionToLayer, resizeObjects, setBodyAngles } from './object-info-transforms';
import { parseAngleText } from './measure';
import { textSourceOf } from './text-entities';

export type GroupState = 'grouped' | 'groupable' | 'none';

/** Which shortcut buttons the selection offers beside the layer. */
interface Shortcuts {
  readonly text: boolean;
  readonly quarvel: boolean;
}
type Axis = 'X' | 'Y' | 'Z';
type ChipKind = 'pos' | 'size' | 'angle';

const axes: readonly Axis[] = ['X', 'Y', 'Z'];
// Controls the box must never lie over: view titles, floating buttons, the command line, the
// simulation bar with its buttons, the gumball's typed-value box.
const hardObstacleSelector = '.vp-title, .m-active, .wheel-fab, .cmdline, .m-tabs, .sim-bar, .gb-box';

export interface ObjectInfoOptions {
  readonly document: DrawingDocument;
  readonly engine: CommandEngine;
  readonly unit: () => LengthUnit;
  readonly selectionBox: () => Bounds3 | null;
  readonly blocked: () => boolean;
  readonly flash: (text: string, kind?: FlashKind) => void;
  /** What the box should leave visible, in the views' pixels: the selection where it is drawn and
   * the gumball around its centre. Without it the box keeps its corner of the stylesheet. */
  readonly keepFree?: () => ScreenRect | readonly ScreenRect[] | null;
}

/** "grouped" when anything selected has a group, else "groupable" from two objects. */
export function groupStateOf(document: DrawingDocument): GroupState {
  const entities = document.selectedEntities();
  const bodies = document.selectedBodies();
  if (entities.some((e) => e.group) || bodies.some((b) => b.group)) return 'grouped';
  return entities.length + bodies.length >= 2 ? 'groupable' : 'none';
}

/** An angle rounded to a tenth in German form with "°". */
const angleText = (deg: number): string => `${Number(deg.toFixed(1))}`.replace('.', ',').replace(/^-0$/, '0') + '°';

export class ObjectInfoBox {
  readonly root: HTMLDivElement;
  private enabled: boolean;
  private reference: 'min' | 'center';
  private proportional = false;
  private editing = false;
  private facts: { state: unknown; selection: unknown; layers: string[]; group: GroupState; shortcuts: Shortcuts } | null = null;
  private contentKey: string | null = null;
  private spot = -1;
  private placed: { left: number; top: number } | null = null;
  private placeKey = '';

  constructor(private readonly o: ObjectInfoOptions) {
    const settings = loadSettings();
    this.enabled = settings.objectInfo;
    this.reference = settings.objectInfoRef;
    this.root = makeElement('div', { class: 'objinfo', hidden: true });
    for (const type of ['pointerdown', 'pointerup', 'click', 'dblclick', 'wheel']) {
      this.root.addEventListener(type, (event) => event.stopPropagation());
    }
  }

  get isEnabled(): boolean {
    return this.enabled;
  }

  setEnabled(on: boolean): void {
    this.enabled = on;
    saveSettings({ objectInfo: on });
    this.contentKey = null;
    this.update();
  }

  update(): void {
    if (this.editing) return;
    const box = this.enabled && !this.o.engine.isRunning && !this.o.blocked() ? this.o.selectionBox() : null;
    if (!box) {
      this.root.hidden = true;
      this.contentKey = null;
      return;
    }
    const doc = this.o.document;
    const ref = this.referencePoint(box);
    const size: Vec3 = [box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]];
    const { layers, group, shortcuts } = this.selectionFacts();
    const body = doc.selectedBodies()[0];
    const orientation = body ? bodyOrientation(body) : null;
    const key = JSON.stringify([
      ref.map((v) => v.toFixed(4)),
      size.map((v) => v.toFixed(4)),
      this.reference,
      this.proportional,
      doc.state.layers.map((l) => [l.id, l.name, l.color]),
      layers,
      doc.selectedEntities().length,
      group,
      shortcuts,
      orientation,
      this.o.unit(),
    ]);
    this.root.hidden = false;
    if (key !== this.contentKey) {
      this.contentKey = key;
      const rows = [this.positionRow(ref), this.sizeRow(size)];
      if (orientation) rows.push(this.angleRow(orientation));
      rows.push(this.layerRow(layers, group, shortcuts));
      this.root.replaceChildren(...rows);
    }
    this.place();
  }

  private referencePoint(box: Bounds3): Vec3 {
    return this.reference === 'center' ? boxCenter(box) : [box.min[0], box.min[1], box.min[2]];
  }

  /**
   * What the box shows of the selection beyond its bounds, worked out again only when the drawing
   * or the selection changed: the box is updated after every frame, and with everything selected
   * each of these walks the whole drawing.
   */
  private selectionFacts(): { layers: string[]; group: GroupState; shortcuts: Shortcuts } {
    const doc = this.o.document;
    const known = this.facts;
    if (known && known.state === doc.state && known.selection === doc.selection) return known;
    const entities = doc.selectedEntities();
    // The shortcut buttons follow what the selection holds now: "Text in Kurven" leaves the
    // selection, its count and its group as they were but takes the text away.
    const shortcuts: Shortcuts = {
      text: entities.some((e) => textSourceOf(doc, e) !== null),
      quarvel: entities.some((e) => e.dim === undefined),
    };
    this.facts = { state: doc.state, selection: doc.selection, layers: this.selectionLayers(), group: groupStateOf(doc), shortcuts };
    return this.facts;
  }

  private selectionLayers(): string[] {
    const doc = this.o.document;
    const ids = new Set<string>();
    for (const e of doc.selectedEntities()) ids.add(e.layerId);
    for (const b of doc.selectedBodies()) ids.add(b.layerId);
    return [...ids];
  }

  private redraw(): void {
    this.contentKey = null;
    this.update();
  }

  // ---- rows ----

  private chip(kind: ChipKind, axis: Axis, text: string, title: string, value: number, disabled = false): HTMLElement {
    const chip = makeElement(
      'button',
      { type: 'button', class: `objinfo-chip objinfo-${axis.toLowerCase()}`, title, disabled },
      makeElement('b', {}, axis),
      ' ',
      makeElement('span', {}, text),
    );
    chip.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'pen' && !chip.hasAttribute('disabled')) {
        event.preventDefault();
        this.startEdit(chip, kind, axis, value, true);
      }
    });
    chip.addEventListener('click', () => {
      if (!this.editing) this.startEdit(chip, kind, axis, value, false);
    });
    return chip;
  }

  private positionRow(ref: Vec3): HTMLElement {
    const unit = this.o.unit();
    const refButton = makeElement(
      'button',
      {
        type: 'button',
        class: 'objinfo-label objinfo-ref',
        title: 'Bezugspunkt wechseln: Ecke (links/vorne/unten) oder Mitte',
        onClick: () => {
          this.reference = this.reference === 'min' ? 'center' : 'min';
          saveSettings({ objectInfoRef: this.reference });
          this.redraw();
        },
      },
      'Lage',
      makeElement('small', {}, this.reference === 'min' ? 'Ecke' : 'Mitte'),
    );
    const close = makeElement(
      'button',
      {
        type: 'button',
        class: 'icon-btn objinfo-close',
        title: 'Objekt-Info ausblenden (wieder an: Werkzeugrad → Bemaßung → Objekt-Info)',
        onClick: () => {
          this.setEnabled(false);
          this.o.flash('Objekt-Info aus – wieder an im Werkzeugrad unter Bemaßung');
        },
      },
      makeIcon('close', 14),
    );
    return makeElement(
      'div',
      { class: 'objinfo-row objinfo-pos' },
      refButton,
      ...axes.map((a, i) =>
        this.chip('pos', a, formatLengthValue(ref[i], unit), `Lage ${a} – antippen zum Ändern`, ref[i]),
      ),
      close,
    );
  }

  private sizeRow(size: Vec3): HTMLElement {
    const unit = this.o.unit();
    const lock = makeElement(
      'button',
      {
        type: 'button',
        class: this.proportional ? 'icon-btn objinfo-lock on' : 'icon-btn objinfo-lock',
        'aria-pressed': String(this.proportional),
        title: this.proportional
          ? 'Proportional: alle Richtungen ändern sich gleich (antippen = aus)'
          : 'Nur diese Richtung ändern (antippen = proportional)',
        onClick: () => {
          this.proportional = !this.proportional;
          this.redraw();
        },
      },
      makeIcon(this.proportional ? 'lock' : 'unlock', 14),
    );
    return makeElement(
      'div',
      { class: 'objinfo-row objinfo-size' },
      makeElement('span', { class: 'objinfo-label' }, 'Größe'),
      ...axes.map((a, i) => {
        const flat = size[i] < 1e-6;
        return this.chip(
          'size',
          a,
          formatLengthValue(size[i], unit),
          flat ? `${a}: flach – keine Ausdehnung` : `Größe ${a} – antippen zum Ändern`,
          size[i],
          flat,
        );
      }),
      lock,
    );
  }

  private angleRow(o: BodyOrientation): HTMLElement {
    const flat = o.tilt <= 0.05;
    const tilt = makeElement(
      'span',
      { class: flat ? 'objinfo-tilt' : 'objinfo-tilt warn', title: 'Neigung der Unterseite gegenüber der Arbeitsebene' },
      flat ? '⟂ flach' : `⟂ ${angleText(o.tilt)}`,
    );
    const level = makeElement(
      'button',
      {
        type: 'button',
        class: 'btn btn-sm objinfo-level',
        title: 'Gerade ausrichten: alle Winkel auf 0° (Unterseite parallel zur Arbeitsebene)',
        disabled: o.angles.every((v) => v === 0),
        onClick: () => this.setAngles([0, 0, 0], 'Gerade ausrichten'),
      },
      '0°',
    );
    return makeElement(
      'div',
      { class: 'objinfo-row objinfo-angles' },
      makeElement('span', { class: 'objinfo-label' }, 'Winkel'),
      ...axes.map((a, i) => this.chip('angle', a, angleText(o.angles[i]), `Drehung um ${a} – antippen zum Ändern`, o.angles[i])),
      tilt,
      level,
    );
  }

  private layerRow(layerIds: readonly string[], group: GroupState, shortcuts: Shortcuts): HTMLElement {
    const doc = this.o.document;
    const one = layerIds.length === 1 ? doc.layer(layerIds[0]) : undefined;
    const button = makeElement(
      'button',
      { type: 'button', class: 'objinfo-layer', title: 'Auf eine andere Ebene legen' },
      makeElement('span', { class: 'objinfo-swatch', style: `background:${one ? one.color : 'transparent'}` }),
      makeElement('span', { class: 'objinfo-layer-name' }, one ? one.name : `${layerIds.length} Ebenen`),
      makeIcon('more', 14),
    );
    button.addEventListener('click', () => {
      const chosen = new Set(layerIds);
      popupMenu(button, [
        {
          title: 'Ebenen',
          items: doc.state.layers
            .slice()
            .reverse()
            .map((layer) => ({
              label: layer.name,
              checked: chosen.has(layer.id),
              onSelect: () => moveSelectionToLayer(doc, layer),
            })),
        },
      ]);
    });
    const run = (id: string) => () => void this.o.engine.run(id);
    return makeElement(
      'div',
      { class: 'objinfo-row objinfo-layer-row' },
      makeElement('span', { class: 'objinfo-label' }, 'Ebene'),
      button,
      shortcuts.text
        ? makeElement(
            'button',
            { type: 'button', class: 'btn btn-sm objinfo-text', title: 'Text bearbeiten – Inhalt, Schrift und Höhe ändern', onClick: run('textEdit') },
            'Text',
          )
        : null,
      group === 'grouped'
        ? makeElement('button', { type: 'button', class: 'btn btn-sm objinfo-group', title: 'Gruppe auflösen', onClick: run('ungroup') }, 'Auflösen')
        : group === 'groupable'
          ? makeElement('button', { type: 'button', class: 'btn btn-sm objinfo-group', title: 'Markierte Objekte gruppieren', onClick: run('group') }, 'Gruppieren')
          : null,
      shortcuts.quarvel
        ? makeElement(
            'button',
            { type: 'button', class: 'btn btn-sm objinfo-qrv', title: 'Quarvel – aus der markierten Skizze ein sauberes 3D-Modell bauen', onClick: run('quarvel') },
            'Quarvel',
          )
        : null,
    );
  }

  // ---- editing ----

  private startEdit(chip: HTMLElement, kind: ChipKind, axis: Axis, value: number, pen: boolean): void {
    if (this.editing || chip.hasAttribute('disabled')) return;
    this.editing = true;
    const unit = this.o.unit();
    const what = kind === 'pos' ? 'Lage' : kind === 'size' ? 'Größe' : 'Winkel';
    const initial = kind === 'angle' ? `${Number(value.toFixed(2))}`.replace('.', ',') : formatLengthValue(value, unit);
    const input = makeElement('input', {
      class: 'objinfo-input',
      type: 'text',
      inputmode: kind === 'pos' ? 'text' : 'decimal',
      autocomplete: 'off',
      'aria-label': `${what} ${axis} eingeben`,
      value: initial,
    });
    input.value = initial;
    chip.replaceChildren(makeElement('b', {}, axis), ' ', input);
    const opened = Date.now();
    let ended = false;
    const end = (commit: boolean, text: string = input.value) => {
      if (ended) return;
      ended = true;
      this.editing = false;
      if (commit) this.commit(kind, axis, value, text);
      this.redraw();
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
    input.addEventListener('blur', () => {
      // A touch keyboard opening can take the focus away at once; give it back.
      if (Date.now() - opened < 450 && !ended) {
        setTimeout(() => !ended && input.focus(), 0);
        return;
      }
      end(true);
    });
    if (pen) {
      openNumberPad({
        anchor: chip,
        unit: kind === 'angle' ? '°' : unit,
        onDone: (text) => end(true, text),
        onKeyboard: () => input.focus(),
        onCancel: () => end(false),
      });
    } else {
      input.focus();
      input.select();
    }
  }

  private commit(kind: ChipKind, axis: Axis, old: number, text: string): void {
    const i = axes.indexOf(axis);
    const doc = this.o.document;
    const entities = doc.selectedEntities();
    const bodies = doc.selectedBodies();
    const box = this.o.selectionBox();
    if (!box) return;
    if (kind === 'angle') {
      const v = parseAngleText(text);
      const body = bodies[0];
      if (v === null || Math.abs(v - old) < 1e-9 || !body) return;
      const angles = bodyOrientation(body).angles.slice() as Vec3;
      angles[i] = v;
      this.setAngles(angles, 'Winkel ändern');
      return;
    }
    const v = parseLength(text, this.o.unit());
    if (v === null) return;
    if (kind === 'pos') {
      const diff = v - this.referencePoint(box)[i];
      if (Math.abs(diff) < 1e-9) return;
      const vector: Vec3 = [0, 0, 0];
      vector[i] = diff;
      moveObjects(doc, entities, bodies, vector);
      return;
    }
    const extent = box.max[i] - box.min[i];
    if (v <= 0 || extent < 1e-6) {
      this.o.flash('Größe muss größer als 0 sein.', 'error');
      return;
    }
    const f = v / extent;
    let factors: Vec3 = this.proportional ? [f, f, f] : [i === 0 ? f : 1, i === 1 ? f : 1, i === 2 ? f : 1];
    if (bodies.length > 0 && factors.some((x) => Math.abs(x - factors[0]) > 1e-12)) {
      factors = [f, f, f];
      this.o.flash('Körper werden immer proportional skaliert (alle Richtungen gleich).');
    }
    try {
      resizeObjects(doc, entities, bodies, this.referencePoint(box), factors);
    } catch (error) {
      this.o.flash(errorText(error), 'error');
    }
  }

  private setAngles(angles: Vec3, label: string): void {
    const doc = this.o.document;
    const box = this.o.selectionBox();
    if (!box) return;
    setBodyAngles(doc, doc.selectedEntities(), doc.selectedBodies(), box, angles, label);
    this.redraw();
  }

  // ---- placement where it covers nothing ----

  private place(): void {
    const keepFree = this.o.keepFree;
    const parent = this.root.parentElement;
    if (!keepFree || !parent) return;
    // The box is placed again only when what it must keep free, its content or the elements over
    // the views changed: the views render on every hover, and measuring the page each time would
    // lay it out in every frame.
    const free = keepFree();
    const key = JSON.stringify([free, this.contentKey, parent.childElementCount]);
    if (this.placed && key === this.placeKey) return;
    this.placeKey = key;
    const pw = parent.clientWidth;
    const ph = parent.clientHeight;
    const w = this.root.offsetWidth;
    const h = this.root.offsetHeight;
    const lefts = [8, 42, pw - w - 76].filter((l) => l >= 0 && l + w <= pw);
    let tops = [ph - 58 - h, 60].filter((t) => t >= 0);
    if (tops.length === 0) tops = [0];
    const candidates = tops.flatMap((top) => lefts.map((left) => ({ left, top })));
    const origin = parent.getBoundingClientRect();
    // Further spots in the corners of every view shown, for when the selection or a bar takes the
    // corners of the whole area.
    parent.querySelectorAll('.vp-frame').forEach((el) => {
      const r = el.getBoundingClientRect();
      const x0 = r.left - origin.left + 8;
      const x1 = r.right - origin.left - w - 8;
      const y0 = r.top - origin.top + 40;
      const y1 = r.bottom - origin.top - h - 8;
      for (const top of [y0, y1]) {
        for (const left of [x0, x1]) if (left >= 0 && top >= 0 && left + w <= pw && top + h <= ph) candidates.push({ left, top });
      }
    });
    if (candidates.length === 0) return;
    const hard: ScreenRect[] = [];
    parent.querySelectorAll(hardObstacleSelector).forEach((el) => {
      const r = (el as HTMLElement).getBoundingClientRect();
      if (r.width > 0 && r.height > 0) {
        hard.push({ left: r.left - origin.left, top: r.top - origin.top, right: r.right - origin.left, bottom: r.bottom - origin.top });
      }
    });
    const soft: readonly ScreenRect[] = free === null ? [] : 'left' in free ? [free] : free;
    const preferred = this.placed ? candidates.findIndex((c) => c.left === this.placed!.left && c.top === this.placed!.top) : this.spot;
    const chosen = chooseFreeSpot({ width: w, height: h }, candidates, hard, soft, preferred);
    if (!chosen) return;
    this.spot = candidates.indexOf(chosen);
    if (this.placed?.left !== chosen.left) this.root.style.left = `${chosen.left}px`;
    if (this.placed?.top !== chosen.top) this.root.style.top = `${chosen.top}px`;
    this.placed = chosen;
  }
}
