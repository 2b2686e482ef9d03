// The layers panel "Ebenen": the document's layers front to back with their switches and menus,
// the move of the selection between layers, and the properties of the selection. Every change goes
// through the document, so each is an undo step and comes back here as a change event.
import { choiceDialog } from '../base/choice-dialog';
import { makeElement } from '../base/element';
import { errorText } from '../base/error-text';
import { makeIcon } from '../base/icons';
import { popupMenu, type MenuItem, type MenuSection } from '../base/popup-menu';
import { toast } from '../base/toast';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { countsByLayer } from '../document/layer-counts';
import { moveSelectionToLayer } from '../drawtools/object-info-transforms';
import { curveDisplayName, isCurveClosed } from '../geometry/curve';
import { formatLength, type LengthUnit } from '../geometry/length';
import { planeLabel, type Plane } from '../geometry/plane';
import { brushDefs } from '../strokes/brushes';
import { changePerspectiveType, createPerspectiveGuide, perspectiveTypeLabels, type PerspectiveType } from '../strokes/perspective';
import { openColorPicker } from '../sketching/color-picker';
import { addRecentColor, getBrushState } from '../sketching/brush-state';
import { countText } from '../base/german-count';
import { keptCurveLength, totalLength } from './selection-length';

export interface LayersPanelHost {
  /** The area new perspective guides are laid out on. */
  workArea(): { readonly widthMm: number; readonly depthMm: number };
  insertImage(layerId: string): void;
  /** Lets the user move the vanishing points of the current layer. */
  editGuide(): void;
}

const rowIconPx = 17;
const guideTypes: readonly PerspectiveType[] = [1, 2, 3];
const guideHints: Readonly<Record<PerspectiveType, string>> = { 1: 'gerade', 2: 'über Eck', 3: 'von oben/unten' };

/** Entities plus bodies on the layer. */
export function layerObjectCount(doc: DrawingDocument, layerId: string): number {
  const s = doc.state;
  // Counted once per list: the panel shows the counts again after every change, a selection too.
  return (countsByLayer(s.entities).get(layerId) ?? 0) + (countsByLayer(s.bodies).get(layerId) ?? 0);
}

const percent = (opacity: number) => `${Math.round(opacity * 100)} %`;
const degrees = (rad: number) => `${Math.round(((rad * 180) / Math.PI) * 100) / 100}°`;
const germanNumber = (v: number) => String(Math.round(v * 100) / 100).replace('.', ',');

function placeText(plane: Plane, unit: LengthUnit): string {
  const name = planeLabel(plane);
  return !plane.xf && plane.offset !== 0 ? `${name} · ${formatLength(plane.offset, unit)}` : name;
}

/** The facts shown last, by the (immutable) selection value and what they were worked out from. */
const factsKept = new WeakMap<
  ReadonlySet<string>,
  { readonly state: DrawingDocument['state']; readonly unit: LengthUnit; facts: [string, string][] | null }
>();

/** Shown for the total length of a large selection while it is being summed. */
export const lengthPendingText = 'wird ermittelt …';

/**
 * The label and value pairs shown for the selected entities; the same for
 * the same selection of the same drawing (the panel shows them again after
 * every change, and with everything selected the total length walks it).
 * With `ready`, a total length that takes longer than a few milliseconds is
 * shown as pending and summed in idle time; ready is called once it is known
 * and the selection and drawing are still the same. Without, it is summed now.
 */
export function selectionFacts(doc: DrawingDocument, unit: LengthUnit, ready?: () => void): [string, string][] | null {
  const known = factsKept.get(doc.selection);
  if (known && known.state === doc.state && known.unit === unit) return known.facts;
  const selection = doc.selection;
  const state = doc.state;
  const kept: { state: DrawingDocument['state']; unit: LengthUnit; facts: [string, string][] | null } = { state, unit, facts: null };
  const current = () => doc.selection === selection && doc.state === state && factsKept.get(selection) === kept;
  const totalLater = ready
    ? (entities: readonly Entity[]) =>
        totalLength(
          entities,
          (total) => {
            kept.facts = multipleFacts(entities.length, formatLength(total, unit));
            ready();
          },
          current,
        )
    : (entities: readonly Entity[]) => entities.reduce((sum, e) => sum + keptCurveLength(e.curve), 0);
  kept.facts = factsOf(doc, unit, totalLater);
  factsKept.set(selection, kept);
  return kept.facts;
}

function multipleFacts(count: number, total: string): [string, string][] {
  return [
    ['Gewählt', countText(count, 'Objekt', 'Objekte')],
    ['Gesamtlänge', total],
  ];
}

function factsOf(doc: DrawingDocument, unit: LengthUnit, totalOf: (entities: readonly Entity[]) => number | null): [string, string][] | null {
  const entities = doc.selectedEntities();
  if (entities.length === 0) return null;
  const layerName = (e: Entity) => doc.layer(e.layerId)?.name ?? '–';
  const length = (e: Entity) => formatLength(keptCurveLength(e.curve), unit);
  if (entities.length > 1) {
    const total = totalOf(entities);
    return multipleFacts(entities.length, total === null ? lengthPendingText : formatLength(total, unit));
  }
  const e = entities[0];
  if (e.sketch) {
    return [
      ['Typ', `Skizzenstrich (${brushDefs[e.sketch.brush]?.label ?? e.sketch.brush})`],
      ['Ebene', layerName(e)],
      ['Farbe', e.sketch.color],
      ['Breite', `${germanNumber(e.sketch.width)} mm`],
      ['Deckkraft', percent(e.sketch.opacity)],
      ['Länge', length(e)],
    ];
  }
  const c = e.curve;
  const facts: [string, string][] = [
    ['Typ', curveDisplayName(c)],
    ['Ebene', layerName(e)],
    ['Lage', placeText(e.plane, unit)],
    ['Länge', length(e)],
  ];
  if (c.type === 'circle' || c.type === 'arc') {
    facts.push(['Radius', formatLength(c.radius, unit)], ['Durchmesser', formatLength(2 * c.radius, unit)]);
  }
  if (c.type === 'arc') facts.push(['Winkel', degrees(Math.abs(c.sweep))]);
  if (c.type === 'line') facts.push(['Winkel', degrees(Math.atan2(c.b[1] - c.a[1], c.b[0] - c.a[0]))]);
  facts.push(['Geschlossen', isCurveClosed(c) ? 'Ja' : 'Nein']);
  return facts;
}

export class LayersPanel {
  readonly root: HTMLElement;
  readonly list: HTMLElement;
  readonly props: HTMLElement;
  renaming: string | null = null;

  constructor(
    readonly doc: DrawingDocument,
    readonly unit: LengthUnit,
    readonly host: LayersPanelHost,
  ) {
    this.list = makeElement('div', { class: 'layers', role: 'list' });
    this.props = makeElement('div', { class: 'props' });
    const actions = makeElement(
      'div',
      { class: 'layer-actions' },
      makeElement(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm',
          title: 'Gewählte Objekte auf die aktuelle Ebene legen (Kurven → CAD-Ebene, Striche → Skizzen-Ebene)',
          onClick: () => this.selectionToCurrent(),
        },
        'Auswahl → aktuelle Ebene',
      ),
      makeElement(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm',
          title: 'Foto als Vorlage auf die zuletzt angetippte Ebene legen',
          onClick: () => this.host.insertImage(this.doc.activeLayer.id),
        },
        makeIcon('image', rowIconPx),
        'Foto einfügen',
      ),
    );
    this.root = makeElement(
      'div',
      { class: 'layers-panel' },
      makeElement('div', { class: 'panel-title' }, makeIcon('layers', rowIconPx), 'Ebenen'),
      this.list,
      actions,
      makeElement('div', { class: 'panel-title props-title' }, 'Eigenschaften'),
      this.props,
    );
    this.render();
  }

  private renderBooked = false;

  /**
   * Renders once the running task's changes are made: a step such as an import brings a dozen
   * document events (each new layer, the current layer given back, the entities, the selection).
   */
  requestRender(): void {
    if (this.renderBooked) return;
    this.renderBooked = true;
    queueMicrotask(() => {
      this.renderBooked = false;
      this.render();
    });
  }

  render(): void {
    const add = makeElement(
      'button',
      { type: 'button', class: 'icon-btn', title: 'Neue Ebene (oder Perspektive-Ebene)', 'aria-label': 'Neue Ebene' },
      makeIcon('plus', rowIconPx),
    );
    add.addEventListener('click', () => this.openNewLayerMenu(add));
    const layers = this.doc.state.layers;
    const rows = layers.map((layer, index) => this.row(layer, index, layers.length)).reverse();
    this.list.replaceChildren(
      makeElement(
        'div',
        { class: 'layer-section' },
        makeElement(
          'div',
          { class: 'layer-section-head' },
          makeElement('span', { class: 'layer-section-title', title: 'Oben in der Liste = liegt vorne' }, 'Ebenen'),
          add,
        ),
        ...rows,
      ),
    );
    this.renderProps();
    const field = this.list.querySelector<HTMLInputElement>('.layer-rename');
    if (field) {
      field.focus();
      field.select();
    }
  }

  /** Runs a document change; a refusal is shown with its own text and the panel shows the truth again. */
  private guard(action: () => void): void {
    try {
      action();
    } catch (error) {
      toast(errorText(error), 'error');
      this.render();
    }
  }

  private row(layer: DrawingLayer, index: number, count: number): HTMLElement {
    const current = this.doc.isCurrentLayer(layer.id);
    const colorButton = makeElement('button', { type: 'button', class: 'layer-color', title: 'Farbe ändern', 'aria-label': `Farbe von ${layer.name}` });
    colorButton.addEventListener('click', () => this.pickColor(colorButton, layer));
    const swatch = makeElement('span', { class: 'layer-swatch' }, colorButton);
    swatch.style.setProperty('--c', layer.color);

    const name = this.renaming === layer.id ? this.renameField(layer) : this.nameButton(layer);

    const extra = makeElement('span', { class: 'layer-extra' });
    if (layer.guide) {
      const shown = layer.guide.visible;
      extra.append(
        makeElement(
          'button',
          {
            type: 'button',
            class: shown ? 'icon-btn layer-guide' : 'icon-btn layer-guide off',
            title: shown ? 'Fluchtpunkte ausblenden' : 'Fluchtpunkte einblenden',
            'aria-label': `Fluchtpunkte von ${layer.name}${shown ? ' ausblenden' : ' einblenden'}`,
            onClick: () => this.toggleGuide(layer),
          },
          makeIcon('perspective', rowIconPx),
        ),
      );
    }
    if (layer.opacity !== undefined && layer.opacity < 1) {
      const opacityButton = makeElement(
        'button',
        { type: 'button', class: 'layer-opacity', title: 'Deckkraft der Ebene – antippen zum Ändern', 'aria-label': `Deckkraft von ${layer.name}` },
        percent(layer.opacity),
      );
      opacityButton.addEventListener('click', () => this.openLayerMenu(opacityButton, layer, index, count));
      extra.append(opacityButton);
    }
    extra.append(makeElement('span', { class: 'layer-count', title: 'Objekte auf dieser Ebene' }, String(layerObjectCount(this.doc, layer.id))));

    const visible = makeElement(
      'button',
      {
        type: 'button',
        class: layer.visible ? 'icon-btn layer-toggle' : 'icon-btn layer-toggle off',
        title: layer.visible ? 'Ausblenden' : 'Einblenden',
        'aria-label': `${layer.name}${layer.visible ? ' ausblenden' : ' einblenden'}`,
        onClick: () => this.guard(() => this.doc.updateLayer(layer.id, { visible: !layer.visible })),
      },
      makeIcon(layer.visible ? 'eye' : 'eyeOff', rowIconPx),
    );
    const lock = makeElement(
      'button',
      {
        type: 'button',
        class: layer.locked ? 'icon-btn layer-toggle off' : 'icon-btn layer-toggle',
        title: layer.locked ? 'Entsperren' : 'Sperren',
        'aria-label': `${layer.name} ${layer.locked ? 'entsperren' : 'sperren'}`,
        onClick: () => this.guard(() => this.doc.updateLayer(layer.id, { locked: !layer.locked })),
      },
      makeIcon(layer.locked ? 'lock' : 'unlock', rowIconPx),
    );
    const more = makeElement(
      'button',
      { type: 'button', class: 'icon-btn layer-more', title: 'Ebene: verschieben, umbenennen, löschen', 'aria-label': `Mehr zu ${layer.name}` },
      makeIcon('more', rowIconPx),
    );
    more.addEventListener('click', () => this.openLayerMenu(more, layer, index, count));

    return makeElement(
      'div',
      { class: current ? 'layer current' : 'layer', role: 'listitem', 'data-layer': layer.id },
      makeElement('span', { class: 'layer-current', title: current ? 'Aktuelle Ebene' : null }),
      swatch,
      name,
      extra,
      visible,
      lock,
      more,
    );
  }

  private nameButton(layer: DrawingLayer): HTMLElement {
    return makeElement(
      'button',
      {
        type: 'button',
        class: 'layer-name',
        title: 'Klick: aktuelle Ebene · Doppelklick: umbenennen',
        onClick: () => {
          if (!this.doc.isCurrentLayer(layer.id)) this.guard(() => this.doc.setCurrentLayer(layer.id));
        },
        onDblClick: () => this.startRename(layer.id),
      },
      layer.name,
    );
  }

  private renameField(layer: DrawingLayer): HTMLElement {
    const input = makeElement('input', { type: 'text', class: 'input layer-rename', 'aria-label': 'Ebenenname', value: layer.name });
    let done = false;
    const finish = (accept: boolean) => {
      if (done) return;
      done = true;
      this.renaming = null;
      const name = input.value.trim();
      if (accept && name && name !== layer.name && this.doc.layer(layer.id)) this.guard(() => this.doc.updateLayer(layer.id, { name }));
      else this.render();
    };
    input.addEventListener('keydown', (event) => {
      // The workspace's keys (letters into the command line, Delete, Escape) must not see typing here.
      event.stopPropagation();
      if (event.key === 'Enter') finish(true);
      else if (event.key === 'Escape') finish(false);
    });
    input.addEventListener('blur', () => finish(true));
    return input;
  }

  private startRename(id: string): void {
    this.renaming = id;
    this.render();
  }

  private pickColor(anchor: HTMLElement, layer: DrawingLayer): void {
    openColorPicker(
      anchor,
      { color: layer.color, opacity: 1 },
      getBrushState().recent,
      (picked, final) => {
        if (!final || picked.color === layer.color || !this.doc.layer(layer.id)) return;
        addRecentColor(picked.color);
        this.guard(() => this.doc.updateLayer(layer.id, { color: picked.color }));
      },
      { opacity: false },
    );
  }

  private toggleGuide(layer: DrawingLayer): void {
    const guide = layer.guide;
    if (!guide) return;
    const visible = !guide.visible;
    this.guard(() => this.doc.setLayerGuide(layer.id, { ...guide, visible }, visible ? 'Fluchtpunkte einblenden' : 'Fluchtpunkte ausblenden'));
  }

  private newGuide(type: PerspectiveType) {
    const area = this.host.workArea();
    return createPerspectiveGuide(type, area.widthMm, area.depthMm);
  }

  private openNewLayerMenu(anchor: HTMLElement): void {
    popupMenu(anchor, [
      { items: [{ label: 'Neue Ebene', onSelect: () => this.guard(() => this.doc.addLayer()) }] },
      {
        title: 'Perspektive-Ebene (Fluchtpunkte)',
        items: guideTypes.map((type) => ({
          label: perspectiveTypeLabels[type],
          hint: guideHints[type],
          onSelect: () => this.guard(() => this.doc.addLayer(`${type}-Punkt-Perspektive`, this.newGuide(type))),
        })),
      },
    ]);
  }

  private openLayerMenu(anchor: HTMLElement, layer: DrawingLayer, index: number, count: number): void {
    const id = layer.id;
    const main: MenuItem[] = [];
    if (index < count - 1) main.push({ label: 'Nach oben', onSelect: () => this.guard(() => void this.doc.moveLayer(id, 1)) });
    if (index > 0) main.push({ label: 'Nach unten', onSelect: () => this.guard(() => void this.doc.moveLayer(id, -1)) });
    main.push({ label: 'Umbenennen', onSelect: () => this.startRename(id) });
    main.push({ label: 'Ebene löschen …', onSelect: () => void this.deleteLayer(layer) });

    const place: MenuItem[] = [{ label: 'Foto auf diese Ebene …', onSelect: () => this.host.insertImage(id) }];
    const selected = this.doc.selectedEntities().length + this.doc.selectedBodies().length;
    if (selected > 0) {
      place.push({
        label: 'Auswahl auf diese Ebene legen',
        hint: countText(selected, 'Objekt', 'Objekte'),
        onSelect: () => {
          const target = this.doc.layer(id);
          if (target) this.guard(() => moveSelectionToLayer(this.doc, target));
        },
      });
    }

    const guide = layer.guide;
    const area = this.host.workArea();
    const perspective: MenuSection = guide
      ? {
          title: 'Perspektive',
          items: [
            {
              label: 'Fluchtpunkte verschieben',
              onSelect: () =>
                this.guard(() => {
                  if (!this.doc.isCurrentLayer(id)) this.doc.setCurrentLayer(id);
                  this.host.editGuide();
                }),
            },
            { label: guide.visible ? 'Fluchtpunkte ausblenden' : 'Fluchtpunkte einblenden', onSelect: () => this.toggleGuide(layer) },
            ...guideTypes.map((type) => ({
              label: perspectiveTypeLabels[type],
              checked: guide.type === type,
              onSelect: () => {
                if (type !== guide.type) this.guard(() => this.doc.setLayerGuide(id, changePerspectiveType(guide, type, area.widthMm, area.depthMm)));
              },
            })),
            { label: 'Perspektive entfernen', onSelect: () => this.guard(() => this.doc.setLayerGuide(id, null, 'Perspektive entfernen')) },
          ],
        }
      : {
          title: 'Perspektive hinzufügen',
          items: guideTypes.map((type) => ({
            label: perspectiveTypeLabels[type],
            onSelect: () =>
              this.guard(() =>
                this.doc.transact('Perspektive hinzufügen', () => {
                  this.doc.setLayerGuide(id, this.newGuide(type), 'Perspektive hinzufügen');
                  if (!this.doc.isCurrentLayer(id)) this.doc.setCurrentLayer(id);
                }),
              ),
          })),
        };

    popupMenu(anchor, [
      { title: layer.name, items: main },
      { title: 'Deckkraft', content: this.opacityBox(layer), items: [] },
      { items: place },
      perspective,
    ]);
  }

  private opacityBox(layer: DrawingLayer): HTMLElement {
    const start = Math.round((layer.opacity ?? 1) * 100);
    const value = makeElement('span', { class: 'opacity-value' }, `${start} %`);
    const slider = makeElement('input', { type: 'range', min: 0, max: 100, step: 5, value: start, 'aria-label': 'Deckkraft' });
    const set = (pct: number, final: boolean) => {
      value.textContent = `${pct} %`;
      slider.value = String(pct);
      if (this.doc.layer(layer.id)) this.guard(() => this.doc.setLayerOpacity(layer.id, pct / 100, final));
    };
    slider.addEventListener('input', () => set(Number(slider.value), false));
    slider.addEventListener('change', () => set(Number(slider.value), true));
    const quick = [25, 50, 75, 100].map((pct) =>
      makeElement('button', { type: 'button', class: 'btn btn-secondary btn-sm opacity-quick', onClick: () => set(pct, true) }, `${pct} %`),
    );
    return makeElement('div', { class: 'opacity-box' }, makeElement('div', { class: 'opacity-row' }, slider, value), makeElement('div', { class: 'opacity-quicks' }, ...quick));
  }

  private async deleteLayer(layer: DrawingLayer): Promise<void> {
    const n = layerObjectCount(this.doc, layer.id);
    if (n > 0) {
      const answer = await choiceDialog({
        title: `Ebene „${layer.name}“ löschen?`,
        text: `Auf der Ebene ${n === 1 ? 'liegt 1 Objekt' : `liegen ${n} Objekte`} – die werden mitgelöscht. Mit „Rückgängig“ holst du alles zurück.`,
        buttons: [
          { value: false, label: 'Abbrechen' },
          { value: true, label: 'Ja, löschen', kind: 'danger' },
        ],
        cancelValue: false,
      });
      if (!answer) return;
    }
    this.guard(() => this.doc.deleteLayer(layer.id));
  }

  private selectionToCurrent(): void {
    const ids = [...this.doc.selectedEntities().map((e) => e.id), ...this.doc.selectedBodies().map((b) => b.id)];
    if (ids.length === 0) {
      toast('Erst Objekte wählen.', 'error');
      return;
    }
    this.guard(() => {
      this.doc.moveToLayer(ids, this.doc.currentLayer.id);
      toast(`${countText(ids.length, 'Objekt', 'Objekte')} auf die aktuelle Ebene gelegt`);
    });
  }

  private renderProps(): void {
    // A long total comes later; the facts are shown again then, if they still belong to what is shown.
    const facts = selectionFacts(this.doc, this.unit, () => this.renderProps());
    if (!facts) {
      this.props.replaceChildren(makeElement('p', { class: 'muted small' }, 'Nichts gewählt.'));
      return;
    }
    const list = makeElement('dl', { class: 'facts' });
    for (const [label, value] of facts) list.append(makeElement('dt', {}, label), makeElement('dd', {}, value));
    this.props.replaceChildren(list);
  }
}
