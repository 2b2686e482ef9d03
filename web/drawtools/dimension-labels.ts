// The measured values of the dimension entities as HTML labels, placed and
// turned along each dimension in every view. Runs after every frame, so the
// label elements are pooled and their text is written only when it changes,
// and the dimensions are followed by what each step of the document changed:
// a frame costs what the labels cost, not what the drawing holds.
import type { LengthUnit } from '../geometry/length';
import { formatLength } from '../geometry/length';
import { planeToWorld } from '../geometry/plane';
import { makeElement } from '../base/element';
import type { DrawingDocument } from '../document/drawing-document';
import type { DrawingLayer } from '../document/layer';
import type { DimensionKind, Entity } from '../document/entity';
import type { Vec3 } from '../geometry/vec';
import { type DimensionGeometry, dimensionGeometry } from '../viewing/dimension-geometry';
import { overlaySlots, type OverlayViewport } from './hud-view';
import { formatAngle } from './measure';

/** A screen angle in degrees folded into (-90, 90] so that text stays readable. */
export function foldLabelDegrees(degrees: number): number {
  let d = degrees;
  while (d > 90) d -= 180;
  while (d <= -90) d += 180;
  return d;
}

/**
 * Whether a plane is seen edge-on at a point, from the screen images of the point and of a step
 * along two perpendicular directions in the plane: they then lie on one line. A dimension there
 * has no extent on screen, and its label would only sit on the plane's trace among all others.
 */
export function seenEdgeOn(a: readonly number[], b: readonly number[], c: readonly number[]): boolean {
  const ux = b[0] - a[0];
  const uy = b[1] - a[1];
  const vx = c[0] - a[0];
  const vy = c[1] - a[1];
  const lengths = Math.hypot(ux, uy) * Math.hypot(vx, vy);
  return !(Math.abs(ux * vy - uy * vx) > 1e-3 * lengths);
}

export function dimensionText(kind: DimensionKind, value: number, unit: LengthUnit): string {
  switch (kind) {
    case 'angle':
      return formatAngle(value);
    case 'radius':
      return 'R ' + formatLength(value, unit);
    case 'diameter':
      return 'Ø ' + formatLength(value, unit);
    default:
      return formatLength(value, unit);
  }
}

/** A dimension as its labels need it: worked out once per entity record, projected in every frame. */
interface KnownDimension {
  readonly entity: Entity;
  readonly kind: DimensionKind;
  readonly geometry: DimensionGeometry;
  /** The label anchor and a step from it along and across the label, in world coordinates. */
  readonly anchor: Vec3;
  readonly along: Vec3;
  readonly across: Vec3;
  text: { unit: LengthUnit; value: string } | null;
}

function knownDimension(e: Entity): KnownDimension | null {
  if (!e.dim || e.curve.type !== 'polyline') return null;
  const g = dimensionGeometry(e.dim, e.curve.points);
  if (!g) return null;
  const u: [number, number] = [Math.cos(g.textAngle), Math.sin(g.textAngle)];
  return {
    entity: e,
    kind: e.dim,
    geometry: g,
    anchor: planeToWorld(e.plane, g.text),
    along: planeToWorld(e.plane, [g.text[0] + u[0], g.text[1] + u[1]]),
    across: planeToWorld(e.plane, [g.text[0] - u[1], g.text[1] + u[0]]),
    text: null,
  };
}

const isDimension = (e: Entity): boolean => e.dim !== undefined && e.curve.type === 'polyline';

export class DimensionLabels {
  readonly root: HTMLDivElement;
  private readonly pool: HTMLDivElement[] = [];
  /** The transform each pooled label was last given, so that an unmoved label is not written. */
  private readonly placed: string[] = [];
  // The entity and layer lists last followed, and the dimensions among those entities, by id, on
  // every layer; the ones on visible layers are picked out again only when these changed.
  private entities: readonly Entity[] | null = null;
  private layers: readonly DrawingLayer[] | null = null;
  private readonly dims = new Map<string, KnownDimension>();
  private shown: KnownDimension[] | null = null;

  constructor(
    private readonly viewport: OverlayViewport,
    private readonly doc: DrawingDocument,
    private readonly unit: () => LengthUnit,
  ) {
    this.root = makeElement('div', { class: 'dim-labels' });
    viewport.root.appendChild(this.root);
  }

  /**
   * Brings the dimensions in line with the document. A step whose change the document tells (it
   * led from the list followed last) costs the records it removed and added; any other new list
   * is walked once. Called for each step of the document, so that several steps before one frame
   * are each followed by their change; `update` calls it too.
   */
  follow(): void {
    const { entities, layers } = this.doc.state;
    if (entities !== this.entities) {
      const change = this.doc.entityChange;
      if (this.entities !== null && change !== null && change.from === this.entities && change.to === entities) {
        this.followStep(change.gone, change.came);
      } else {
        this.dims.clear();
        for (const e of entities) if (isDimension(e)) this.learn(e);
        this.shown = null;
      }
      this.entities = entities;
    }
    if (layers !== this.layers) {
      this.layers = layers;
      this.shown = null;
    }
  }

  private followStep(gone: readonly Entity[], came: readonly Entity[]): void {
    // A record replaced in the step keeps its place among the labels.
    const replaced = new Set<string>();
    for (const e of came) {
      if (!isDimension(e)) continue;
      replaced.add(e.id);
      this.learn(e);
      this.shown = null;
    }
    for (const e of gone) {
      if (replaced.has(e.id) || !this.dims.has(e.id)) continue;
      this.dims.delete(e.id);
      this.shown = null;
    }
  }

  private learn(e: Entity): void {
    const known = knownDimension(e);
    if (known) this.dims.set(e.id, known);
    else this.dims.delete(e.id);
  }

  /** The dimensions on visible layers. */
  private visible(): readonly KnownDimension[] {
    if (this.shown) return this.shown;
    const seen = new Set((this.layers ?? []).filter((l) => l.visible).map((l) => l.id));
    this.shown = [...this.dims.values()].filter((d) => seen.has(d.entity.layerId));
    return this.shown;
  }

  update(): void {
    this.follow();
    const dims = this.visible();
    const selected = this.doc.selection;
    const unit = this.unit();
    let used = 0;
    for (const slot of overlaySlots(this.viewport)) {
      const rect = this.viewport.viewRect(slot);
      if (!rect || dims.length === 0) continue;
      const project = this.viewport.projector(slot);
      const light = this.viewport.isLightView(slot);
      for (const d of dims) {
        const a = project(d.anchor);
        const b = project(d.along);
        const c = project(d.across);
        if (!a || !b || !c || seenEdgeOn(a, b, c)) continue;
        const angle = foldLabelDegrees((Math.atan2(b[1] - a[1], b[0] - a[0]) * 180) / Math.PI);
        const i = used++;
        const label = this.label(i);
        if (d.text?.unit !== unit) d.text = { unit, value: dimensionText(d.kind, d.geometry.value, unit) };
        if (label.textContent !== d.text.value) label.textContent = d.text.value;
        label.classList.toggle('light', light);
        label.classList.toggle('selected', selected.has(d.entity.id));
        const transform = `translate(${a[0] + rect.x}px, ${a[1] + rect.y}px) translate(-50%, -50%) rotate(${angle}deg)`;
        if (this.placed[i] !== transform) {
          this.placed[i] = transform;
          label.style.transform = transform;
        }
        label.hidden = false;
      }
    }
    for (let i = used; i < this.pool.length; i++) this.pool[i].hidden = true;
  }

  private label(i: number): HTMLDivElement {
    let label = this.pool[i];
    if (!label) {
      label = makeElement('div', { class: 'dim-label' });
      this.pool.push(label);
      this.placed.push('');
      this.root.appendChild(label);
    }
    return label;
  }
}
