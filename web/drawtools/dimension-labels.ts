// The measured values of the dimension entities as HTML labels, placed and
// turned along each dimension in every view. Runs after every frame, so the
// label elements are pooled and their text is written only when it changes.
import type { LengthUnit } from '../geometry/length';
import { formatLength } from '../geometry/length';
import { planeToWorld } from '../geometry/plane';
import { makeElement } from '../base/element';
import type { DrawingDocument } from '../document/drawing-document';
import type { DimensionKind, Entity } from '../document/entity';
import { dimensionGeometry } from '../viewing/dimension-geometry';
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

export class DimensionLabels {
  readonly root: HTMLDivElement;
  private readonly pool: HTMLDivElement[] = [];
  // The dimensions of the drawing state last seen: found again only when the drawing changed,
  // not by walking every entity after every frame.
  private dimsOf: unknown = null;
  private dims: readonly Entity[] = [];

  constructor(
    private readonly viewport: OverlayViewport,
    private readonly doc: DrawingDocument,
    private readonly unit: () => LengthUnit,
  ) {
    this.root = makeElement('div', { class: 'dim-labels' });
    viewport.root.appendChild(this.root);
  }

  update(): void {
    if (this.dimsOf !== this.doc.state) {
      this.dimsOf = this.doc.state;
      this.dims = this.doc.visibleEntities().filter((e) => e.dim !== undefined && e.curve.type === 'polyline');
    }
    const dims = this.dims;
    const selected = this.doc.selection;
    const unit = this.unit();
    let used = 0;
    for (const slot of overlaySlots(this.viewport)) {
      const rect = this.viewport.viewRect(slot);
      if (!rect || dims.length === 0) continue;
      const project = this.viewport.projector(slot);
      const light = this.viewport.isLightView(slot);
      for (const e of dims) {
        if (!e.dim || e.curve.type !== 'polyline') continue;
        const g = dimensionGeometry(e.dim, e.curve.points);
        if (!g) continue;
        const along: [number, number] = [Math.cos(g.textAngle), Math.sin(g.textAngle)];
        const a = project(planeToWorld(e.plane, g.text));
        const b = project(planeToWorld(e.plane, [g.text[0] + along[0], g.text[1] + along[1]]));
        const c = project(planeToWorld(e.plane, [g.text[0] - along[1], g.text[1] + along[0]]));
        if (!a || !b || !c || seenEdgeOn(a, b, c)) continue;
        const angle = foldLabelDegrees((Math.atan2(b[1] - a[1], b[0] - a[0]) * 180) / Math.PI);
        const label = this.label(used++);
        const text = dimensionText(e.dim, g.value, unit);
        if (label.textContent !== text) label.textContent = text;
        label.classList.toggle('light', light);
        label.classList.toggle('selected', selected.has(e.id));
        label.style.transform = `translate(${a[0] + rect.x}px, ${a[1] + rect.y}px) translate(-50%, -50%) rotate(${angle}deg)`;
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
      this.root.appendChild(label);
    }
    return label;
  }
}
